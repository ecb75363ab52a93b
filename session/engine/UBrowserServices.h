#pragma once
// What the test-taking engine needs from outside itself, each behind a small interface so a
// whole session runs without a window:
//  - IBrowserServices: the windows a session opens on top of itself (an introduction,
//    a tip or a feedback text, a picture, a sound or a video, the developer card, help);
//  - IBrowserWindow: what only the window can do (its two timers, closing it);
//  - ICompactPage: the compact page's document with its live controls;
//  - IPeerSource: the other tested persons a sociometric question lets the person mark.
//
// The clock, the random source, the message boxes and the sound are the program-wide ones
// (NVClock.h, NVRandom.h, UiHooks.h, NVSound.h); the opening rule is NVShellOpen.h.

#include "foundation/NVDateTime.h"
#include "foundation/UCommonValues.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quorvina {

class TUserAnswer;
class TQuestion;

class IBrowserServices {
public:
    virtual ~IBrowserServices() = default;
    // A modal information window with the title and the text item; autoCloseSeconds > 0
    // closes it by itself. Nothing for an empty item.
    virtual void ShowInformWindow(const QString &title, const TNorvaneTextData *text, int autoCloseSeconds,
                                  const QString &ownerFile) = 0;
    // A tip or a feedback text in the modal representation view.
    virtual void ShowRepresentation(const TNVRepresentationItem *item, const QString &caption,
                                    const QString &ownerFile, const QString &baseFolder) = 0;
    // A picture in the shared viewer (fit mode 1, stretched).
    virtual void ShowImageFile(const QString &path, const QString &caption) = 0;
    virtual void PlayAudioFile(const QString &path) = 0;
    virtual void PlayVideoFile(const QString &path) = 0;
    // The test developer's card, read-only.
    virtual void ShowDeveloperCard(const TDeveloper *developer) = 0;
    // The help topic of a context number.
    virtual void ShowHelp(int helpContext) = 0;
};

// Services that show nothing (benchmarks, sessions driven by code).
class TSilentBrowserServices : public IBrowserServices {
public:
    void ShowInformWindow(const QString &, const TNorvaneTextData *, int, const QString &) override {}
    void ShowRepresentation(const TNVRepresentationItem *, const QString &, const QString &, const QString &) override {}
    void ShowImageFile(const QString &, const QString &) override {}
    void PlayAudioFile(const QString &) override {}
    void PlayVideoFile(const QString &) override {}
    void ShowDeveloperCard(const TDeveloper *) override {}
    void ShowHelp(int) override {}
};

// The two timers of the window: the question timer (200 ms) and the session timer (500 ms).
enum class TBrowserTimer : std::uint8_t { Question, Session };

class IBrowserWindow {
public:
    virtual ~IBrowserWindow() = default;
    virtual void SetTimerActive(TBrowserTimer timer, bool active) = 0;
    // Ends the modal window with "OK" (completed) or without.
    virtual void CloseWindow(bool completed) = 0;
};

// The compact page (the question as one document with a live control per choice). The
// engine calls it where the classic page has its own controls; without one the session
// shows the classic page.
class ICompactPage {
public:
    virtual ~ICompactPage() = default;
    // Builds the document of the question shown (its text, media jumps and the choices
    // with their controls, in the order of the choice order given).
    virtual void ShowQuestionRich(const TQuestion &question, const std::vector<std::int32_t> &choiceOrder) = 0;
    // Reads the controls into the record.
    virtual void StoreAnswer(const TQuestion &question, TUserAnswer &record) = 0;
    // Shows the stored record in the controls.
    virtual void RestoreAnswer(const TQuestion &question, const TUserAnswer &record) = 0;
    // Enables (true) or disables the answer controls ("I Don't Know" disables them).
    virtual void SetAnswerEnabled(bool enabled) = 0;
    // Whether the controls hold a complete answer to the question; when not and
    // showMessages, an information box says what is missing.
    virtual bool ValidateAnswer(const TQuestion &question, bool showMessages) = 0;
};

// A person another tested person may mark in a sociometric question.
struct TPeerRecord {
    std::int32_t UserID = -1; // the number the marks store
    QString PID;
    bool IsUsing = true;
    QString LastName, FirstName, MiddleName;
    TDateTime Birthday;
};

class IPeerSource {
public:
    virtual ~IPeerSource() = default;
    // Every person the storage holds, in its order (the set-up picks those in use and
    // not the tested person).
    virtual std::vector<TPeerRecord> Peers() = 0;
};

// The persons of the table "Users" of the shared database (the network mode), in table
// order, each with its UserID. Nothing when the table cannot be read.
class TUsersTablePeerSource final : public IPeerSource {
public:
    std::vector<TPeerRecord> Peers() override;
};

// The persons of the file data storage (the local mode), each numbered by its 1-based
// place there: the files carry no UserID.
class TFileStoragePeerSource final : public IPeerSource {
public:
    std::vector<TPeerRecord> Peers() override;
};

// The peer source of the mode in force; null (no peers: the web mode, or before the main
// window chose a mode). The main window sets it on every change of mode.
IPeerSource *SessionPeerSource();
void SetSessionPeerSource(IPeerSource *source);

} // namespace quorvina
