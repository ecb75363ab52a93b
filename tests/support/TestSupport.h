#pragma once
// Shared helpers of the test suites: a recorder of UI hooks, a scripted clock, and
// golden-byte comparison.

#include "foundation/NVClock.h"
#include "foundation/NVRandom.h"
#include "foundation/UiHooks.h"

#include <QTemporaryDir>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <vector>

// Lets gtest print QString and QByteArray values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << b.toHex(' ').toStdString(); }
QT_END_NAMESPACE

namespace quorvina::testkit {

// Records every hook call; questions are answered from a queue (else the default button).
class TUiHooksRecorder : public IUiHooks {
public:
    struct TEvent {
        QString Kind;    // "beep", "warning", "information", "question", "cursor+", "cursor-",
                         // "progress-begin", "progress-step", "progress-position", "progress-end", "messages"
        QString Caption;
        QString Text;
        int Value = 0;
    };

    TUiHooksRecorder() { SetUiHooks(this); }
    ~TUiHooksRecorder() override { SetUiHooks(nullptr); }

    std::vector<TEvent> Events;
    std::deque<bool> Answers;

    void Beep() override { Events.push_back({QStringLiteral("beep"), {}, {}, 0}); }
    void ShowMessage(TMessageKind kind, const QString &caption, const QString &text) override
    {
        Events.push_back({kind == TMessageKind::Warning ? QStringLiteral("warning") : QStringLiteral("information"), caption, text, 0});
        if (OnBox) {
            const TEvent shown = Events.back(); // the hook may record more
            OnBox(shown);
        }
    }
    bool AskYesNo(const QString &caption, const QString &text, bool defaultYes) override
    {
        Events.push_back({QStringLiteral("question"), caption, text, defaultYes ? 1 : 0});
        if (OnBox) {
            const TEvent shown = Events.back(); // the hook may record more
            OnBox(shown);
        }
        if (Answers.empty())
            return defaultYes;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void BeginWaitCursor() override { Events.push_back({QStringLiteral("cursor+"), {}, {}, 0}); }
    void EndWaitCursor() override { Events.push_back({QStringLiteral("cursor-"), {}, {}, 0}); }
    void ProgressBegin(const QString &caption, int maximum) override { Events.push_back({QStringLiteral("progress-begin"), caption, {}, maximum}); }
    void ProgressStep() override { Events.push_back({QStringLiteral("progress-step"), {}, {}, 0}); }
    void ProgressSetPosition(int position) override { Events.push_back({QStringLiteral("progress-position"), {}, {}, position}); }
    void ProgressEnd() override { Events.push_back({QStringLiteral("progress-end"), {}, {}, 0}); }
    void ProcessMessages() override
    {
        Events.push_back({QStringLiteral("messages"), {}, {}, 0});
        if (OnMessages)
            OnMessages();
    }

    // Called on every ProcessMessages (a test may advance a clock there).
    std::function<void()> OnMessages;
    // Called while a box is "open", after it is recorded (a test may let timers tick there).
    std::function<void(const TEvent &)> OnBox;

    int Count(const QString &kind) const
    {
        int n = 0;
        for (const TEvent &e : Events)
            n += e.Kind == kind;
        return n;
    }
    // The texts of the boxes of one kind, in order.
    QStringList Texts(const QString &kind) const
    {
        QStringList texts;
        for (const TEvent &e : Events)
            if (e.Kind == kind)
                texts.append(e.Text);
        return texts;
    }
};

// A clock that moves only when told.
class TScriptedClock : public IClock {
public:
    TScriptedClock() { SetClock(this); }
    ~TScriptedClock() override { SetClock(nullptr); }
    TDateTime NowValue{45000.5};
    std::int64_t MonotonicValue = 0;
    // Added to the monotonic time after every reading of it.
    std::int64_t StepPerReading = 0;
    // The UTC reading; unset, the clock reads the same in UTC as locally.
    std::optional<TDateTime> UtcNowValue;
    TDateTime Now() override { return NowValue; }
    TDateTime NowUtc() override { return UtcNowValue.value_or(NowValue); }
    std::int64_t MonotonicMs() override
    {
        const std::int64_t value = MonotonicValue;
        MonotonicValue += StepPerReading;
        return value;
    }
};

// A random source that answers from a script (then 0), recording the ranges asked for.
class TScriptedRandom : public IRandomSource {
public:
    TScriptedRandom() { SetRandomSource(this); }
    ~TScriptedRandom() override { SetRandomSource(nullptr); }
    std::deque<std::int32_t> Ints;
    std::deque<double> Floats;
    std::vector<std::int32_t> Ranges;
    std::int32_t RandomInt(std::int32_t range) override
    {
        Ranges.push_back(range);
        if (Ints.empty())
            return 0;
        const std::int32_t v = Ints.front();
        Ints.pop_front();
        return v;
    }
    double RandomFloat() override
    {
        if (Floats.empty())
            return 0.0;
        const double v = Floats.front();
        Floats.pop_front();
        return v;
    }
};

// A fixed sequence of draws, as a generator seeded once gives them.
class TSeededRandom : public IRandomSource {
public:
    explicit TSeededRandom(unsigned seed) : gen_(seed) { SetRandomSource(this); }
    ~TSeededRandom() override { SetRandomSource(nullptr); }
    std::int32_t RandomInt(std::int32_t range) override
    {
        return range <= 0 ? 0 : std::uniform_int_distribution<std::int32_t>(0, range - 1)(gen_);
    }
    double RandomFloat() override { return std::uniform_real_distribution<double>(0, 1)(gen_); }

private:
    std::mt19937 gen_;
};

// Points the registry store at a fresh temporary folder for its lifetime, with the
// agent's product identity set and the global options object made anew.
class TTempRegistry {
public:
    TTempRegistry();
    ~TTempRegistry();
    QTemporaryDir Dir;
    QString Folder() const { return Dir.path(); }

private:
    QByteArray saved_;
    bool hadValue_ = false;
};

// Bytes from a hex text; blanks and line breaks are ignored.
QByteArray FromHex(const char *hex);

// Compares bytes with the committed golden file tests/golden/<name>.hex. With the
// environment variable QUORVINA_UPDATE_GOLDEN=1 the file is written instead.
::testing::AssertionResult MatchesGolden(const QString &name, const QByteArray &bytes);

QByteArray ReadFileBytes(const QString &path);
void WriteFileBytes(const QString &path, const QByteArray &bytes);
// Writes the file (its folders made) and dates its last change at when.
void WriteFileDated(const QString &path, const QByteArray &bytes, const QDateTime &when);
// Dates a folder's last change at when (made after its files, it would be dated now).
void DateFolder(const QString &path, const QDateTime &when);

} // namespace quorvina::testkit
