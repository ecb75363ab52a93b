#pragma once
// Helpers of the session-engine and test-taking-window suites: tests made from a JSON
// description, the outside windows of a session recorded, a fixed list of peers, and the
// settings restored after each case.

#include "foundation/UCommonDefs.h"
#include "foundation/UPeople.h"
#include "session/engine/UBrowserEngine.h"
#include "session/engine/UBrowserServices.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestJson.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvina::testkit {

// A test from its JSON description (the builder's readable form); failures fail the case.
inline std::unique_ptr<TTest> MakeTest(const QByteArray &json, const QString &fileName = QString())
{
    auto test = std::make_unique<TTest>();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    QStringList warnings;
    try {
        TestFromJson(doc.object(), *test, QDir::tempPath(), warnings);
    } catch (const ETestJsonError &e) {
        ADD_FAILURE() << e.what();
    }
    test->FileName = fileName;
    return test;
}

inline QString DemoTestFile(const QString &name)
{
    return QDir(QStringLiteral(QUORVINA_DEMO_TESTS_DIR)).filePath(name + QStringLiteral(".test"));
}

// Records the windows a session opens, one line each.
class TBrowserServicesRecorder : public IBrowserServices {
public:
    QStringList Calls;
    // The texts shown, by call.
    std::vector<const TNorvaneTextData *> Texts;
    void ShowInformWindow(const QString &title, const TNorvaneTextData *text, int seconds, const QString &) override
    {
        Calls.append(QStringLiteral("inform %1 %2").arg(title).arg(seconds));
        Texts.push_back(text);
    }
    void ShowRepresentation(const TNVRepresentationItem *item, const QString &caption, const QString &,
                            const QString &baseFolder) override
    {
        Calls.append(QStringLiteral("representation ") + caption);
        Texts.push_back(item);
        LastBaseFolder = baseFolder;
    }
    void ShowImageFile(const QString &path, const QString &caption) override
    {
        Calls.append(QStringLiteral("image ") + QDir::fromNativeSeparators(path) + QStringLiteral(" ") + caption);
    }
    void PlayAudioFile(const QString &path) override { Calls.append(QStringLiteral("audio ") + QDir::fromNativeSeparators(path)); }
    void PlayVideoFile(const QString &path) override { Calls.append(QStringLiteral("video ") + QDir::fromNativeSeparators(path)); }
    void ShowDeveloperCard(const TDeveloper *developer) override
    {
        Calls.append(QStringLiteral("card ") + (developer ? developer->Name : QStringLiteral("-")));
    }
    void ShowHelp(int context) override { Calls.append(QStringLiteral("help %1").arg(context)); }
    QString LastBaseFolder;
};

// A fixed list of persons.
class TListPeerSource : public IPeerSource {
public:
    std::vector<TPeerRecord> People;
    std::vector<TPeerRecord> Peers() override { return People; }
};

inline TPeerRecord Peer(int userId, const char *pid, const char *last, const char *first, const char *middle, int year,
                        bool using_ = true)
{
    TPeerRecord p;
    p.UserID = userId;
    p.PID = QString::fromUtf8(pid);
    p.LastName = QString::fromUtf8(last);
    p.FirstName = QString::fromUtf8(first);
    p.MiddleName = QString::fromUtf8(middle);
    p.Birthday = TDateTime::EncodeDate(year, 5, 1);
    p.IsUsing = using_;
    return p;
}

// Keeps the settings of the run and restores them when the case ends.
class TSettingsGuard {
public:
    TSettingsGuard() : saved_(AppSettings) {}
    ~TSettingsGuard() { AppSettings = saved_; }

private:
    TAppSettings saved_;
};

// One session of a test: the person, the record, the engine with recorded services, and
// every callback's copy of the record.
struct TSessionRun {
    std::unique_ptr<TTest> Test;
    TUser Person;
    TSessionAccount Record;
    TBrowserServicesRecorder Services;
    std::vector<std::unique_ptr<TSessionAccount>> Saved; // a copy per accepted answer
    std::unique_ptr<TTestBrowserEngine> Engine;

    explicit TSessionRun(std::unique_ptr<TTest> test, bool resume = false, const TSessionAccount *stored = nullptr)
        : Test(std::move(test))
    {
        Person.PID = QStringLiteral("0-240101120000-PERSON000001");
        Person.LastName = QStringLiteral("Иванова");
        Person.FirstName = QStringLiteral("Анна");
        Record.PID = Person.PID;
        Record.TID = Test->TID;
        Record.TestFileName = Test->FileName;
        if (stored)
            Record.Assign(stored);
        Engine = std::make_unique<TTestBrowserEngine>(*Test, &Person, Record, resume, [this](TSessionAccount &a) {
            auto copy = std::make_unique<TSessionAccount>();
            copy->Assign(&a);
            Saved.push_back(std::move(copy));
        });
        Engine->SetServices(&Services);
        Engine->SetPeerSource(nullptr);
    }
    TTestBrowserEngine &E() { return *Engine; }
    TUserAnswer &R(int k) { return *Engine->Account().UserAnswers->Items(k); }
};

// The number on each row's second column, and each row's caption, in row order.
inline QStringList RowMarks(const TTestBrowserEngine &e)
{
    QStringList marks;
    for (const TChoiceRow &row : e.Rows())
        marks.append(row.Mark);
    return marks;
}
inline QStringList RowCaptions(const TTestBrowserEngine &e)
{
    QStringList captions;
    for (const TChoiceRow &row : e.Rows())
        captions.append(row.Caption);
    return captions;
}

} // namespace quorvina::testkit
