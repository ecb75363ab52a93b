#pragma once
// Stand-ins for the platform services that reach outside the program: a sound output
// that records what it was asked to play, and a desktop that records what it was asked
// to open. Each installs itself for its lifetime.

#include "platform/NVShellOpen.h"
#include "platform/NVSound.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace quorvina::testkit {

class TSoundRecorder : public ISoundOutput {
public:
    TSoundRecorder() { SetSound(this); }
    ~TSoundRecorder() override { SetSound(nullptr); }
    QStringList Calls; // "beep", "play <file>", "stop"
    void Beep() override { Calls.append(QStringLiteral("beep")); }
    bool PlaySoundFile(const QString &fileName) override
    {
        Calls.append(QStringLiteral("play ") + fileName);
        return true;
    }
    void StopSound() override { Calls.append(QStringLiteral("stop")); }
};

class TDesktopRecorder : public IDesktopOpener {
public:
    TDesktopRecorder() { SetDesktopOpener(this); }
    ~TDesktopRecorder() override { SetDesktopOpener(nullptr); }
    QList<QUrl> Opened;
    bool Result = true; // what the desktop answers
    bool OpenUrl(const QUrl &url) override
    {
        Opened.append(url);
        return Result;
    }
};

} // namespace quorvina::testkit
