#pragma once
// Sound: the standard system beep, and one sound file played at a time (the right and
// wrong answer sounds of the test-taking window).
//
// The headless layers call Sound(); the program installs the Qt implementation
// (platform/gui/NVSoundQt.h) at start-up, tests a recorder. Until then nothing sounds.

#include <QString>

namespace quorvina {

class ISoundOutput {
public:
    virtual ~ISoundOutput() = default;
    // The standard system sound (the "OK" beep).
    virtual void Beep() = 0;
    // Starts playing a sound file, stopping the one that plays; false when it cannot start.
    virtual bool PlaySoundFile(const QString &fileName) = 0;
    // Stops the sound that plays, if any.
    virtual void StopSound() = 0;
};

// Output that makes no sound (tools, benchmarks, the default before start-up).
class TSilentSound : public ISoundOutput {
public:
    void Beep() override {}
    bool PlaySoundFile(const QString &) override { return false; }
    void StopSound() override {}
};

// The output in force; never null.
ISoundOutput &Sound();
// Installs an output (not owned); nullptr restores the silent default.
void SetSound(ISoundOutput *output);

} // namespace quorvina
