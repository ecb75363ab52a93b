#pragma once
// The behaviour of the text views and the information windows, without a window: what a
// text view shows for a text, the countdown of an information window, and the media
// actions of the representation view.

#include "foundation/NVFormattedText.h"
#include "foundation/UCommonValues.h"
#include "session/UUiTimer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quorvina {

// ---------------------------------------------------------------------------------------
// Text view

enum : int {
    kTextPageUnchanged = -1,
    kTextPagePlain = 0,     // reSimpleText
    kTextPageFormatted = 1  // rveFormattedText
};

enum class TTextViewShows {
    Unchanged,    // a text type the view does not know: the page keeps what it had
    Empty,        // an empty page
    BoldLeadText, // kind 0: the text after two blanks, bold and black, on the plain page
    PlainLines,   // the text's lines as plain text on the formatted page
    Document      // the formatted document with its pictures
};

struct TTextViewContent {
    int Page = kTextPageUnchanged;
    TTextViewShows Shows = TTextViewShows::Unchanged;
    QString Text;                             // BoldLeadText (blanks included) and PlainLines
    std::optional<TFormattedDocument> Document; // Document
};

// What a text view shows for a text: kind 0 its text after two blanks on the plain page;
// kind 1 its lines as plain text; kind 2 the agent's document, or, for a blob of another
// format, the plain Text, and for an empty blob an empty page.
TTextViewContent TextViewContentOf(const TNorvaneTextData &text);

// Flash movies have no player here: an embedded entry holding one (by its signature
// "FWS", "CWS" or "ZWS", or a ".swf" name) shows as a placeholder with its name.
bool IsFlashMovie(const TEmbeddedPicture &entry);

// ---------------------------------------------------------------------------------------
// Information window countdown

inline const QString kInformCaption = QStringLiteral("Информация");
inline constexpr int kInformTickMs = 1000;

class IInformWindow {
public:
    virtual ~IInformWindow() = default;
    virtual void ShowTimeLeft(const QString &text) = 0; // labelTimeLeft visible with the text
    virtual void SetTimeLeft(const QString &text) = 0;
    virtual void CloseWindow() = 0;
};

class TInformPresenter {
public:
    explicit TInformPresenter(IInformWindow &window);

    // Seconds > 0: the label shows "0", and each second counts down "Осталось: ..." from
    // the seconds to 0; the window closes with the tick after the one that showed 0.
    // Seconds <= 0: no countdown.
    void StartCountdown(int seconds);
    void Timer1Timer();

    int CountdownValue() const { return countdown_; }
    int Ticks() const { return ticks_; }
    IUiTimer &Timer1() { return *timer_; }

private:
    IInformWindow &window_;
    std::unique_ptr<IUiTimer> timer_;
    int countdown_ = 0;
    int ticks_ = 0;
};

// "Осталось: " + SecondsToText(seconds).
QString TimeLeftText(int seconds);

// ---------------------------------------------------------------------------------------
// Representation view

class TRepresentationPresenter {
public:
    TRepresentationPresenter();
    ~TRepresentationPresenter();

    void SetContext(const QString &title, const QString &ownerFile, const QString &baseFolder);
    // Copies the item (the caller's item may go while the view is open).
    void SetItem(const TNVRepresentationItem &item);

    const TNVRepresentationItem &Item() const { return *item_; }
    const QString &Title() const { return title_; }
    const QString &OwnerFile() const { return ownerFile_; }
    const QString &BaseFolder() const { return baseFolder_; }

    // The media actions are enabled exactly when the item has such a unit.
    bool ImageEnabled() const { return item_->HasImage(); }
    bool AudioEnabled() const { return item_->HasAudio(); }
    bool VideoEnabled() const { return item_->HasVideo(); }

    // The first file of each kind, resolved against the owner file and the base folder;
    // empty when there is none or the resolver refused the name.
    QString ImagePath() const;
    QString AudioPath() const;
    QString VideoPath() const;

private:
    QString Resolve(const QString &name) const;

    std::unique_ptr<TNVRepresentationItem> item_;
    QString title_;
    QString ownerFile_;
    QString baseFolder_;
};

} // namespace quorvina
