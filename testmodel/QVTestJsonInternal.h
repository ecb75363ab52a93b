#pragma once
// Private helpers shared by the modules of the JSON form of a test (QVTestJsonRead,
// QVTestJsonWrite, QVTestJsonJobs): field paths and messages, the text forms of dates
// and floats, the list of score-system fields and the baseline both directions compare
// against. Not for use outside these modules.

#include "foundation/NVDateTime.h"
#include "foundation/NVPath.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestJson.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstring>
#include <optional>

namespace quorvina::testjson {

// =======================================================================================
// Paths and messages

inline QString Sub(const QString &path, const QString &key) { return path.isEmpty() ? key : path + QLatin1Char('.') + key; }
inline QString At(const QString &path, qsizetype i) { return path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'); }

[[noreturn]] inline void Fail(const QString &path, const QString &what)
{
    throw ETestJsonError(QStringLiteral("поле «%1»: %2").arg(path, what));
}

// The companion folder of a file, as the stream names it.
inline QString CompanionFolder(const QString &file) { return ChangeFileExt(file, QStringLiteral(".files")); }

// True when path (canonical or clean and absolute) is the folder itself or lies inside it.
inline bool IsInsideFolder(const QString &path, const QString &folder)
{
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// =======================================================================================
// Dates and floats

inline QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

inline QString TimeText(int ms)
{
    QString text = TwoDigits(ms / 3600000) + QLatin1Char(':') + TwoDigits(ms / 60000 % 60) + QLatin1Char(':')
                   + TwoDigits(ms / 1000 % 60);
    if (ms % 1000)
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

inline std::optional<TDateTime> DateFromText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:(\d{4})-(\d{2})-(\d{2}))?(?:(^|T)(\d{2}):(\d{2}):(\d{2})(?:\.(\d{3}))?)?$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (text.isEmpty() || !m.hasMatch())
        return std::nullopt;
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
    if (m.capturedLength(1)) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        if (!QDate::isValid(y, mo, d) || y < 1)
            return std::nullopt;
    }
    if (m.capturedLength(5)) {
        h = m.captured(5).toInt();
        mi = m.captured(6).toInt();
        s = m.captured(7).toInt();
        ms = m.capturedLength(8) ? m.captured(8).toInt() : 0;
        if (h > 23 || mi > 59 || s > 59)
            return std::nullopt;
    }
    return TDateTime::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

inline QJsonValue DateToJson(TDateTime value)
{
    if (value.IsValid()) {
        const std::int64_t day = value.DayNumber();
        const int ms = value.MillisecondOfDay();
        QString text;
        if (day == 0) {
            text = TimeText(ms);
        } else {
            const QDate date = value.Date();
            text = QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, QLatin1Char('0')).arg(TwoDigits(date.month()), TwoDigits(date.day()));
            if (ms)
                text += QLatin1Char('T') + TimeText(ms);
        }
        const std::optional<TDateTime> back = DateFromText(text);
        if (back && SameBits(back->Value, value.Value))
            return text;
    }
    if (!std::isfinite(value.Value))
        return QJsonValue(); // handled by FloatToJson in the callers that can meet it
    return value.Value;
}

inline QJsonValue FloatToJson(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return v;
}

// =======================================================================================
// The score-system fields 1 to 54 and 56 to 60, by name and kind

#define QV_SCORE_FLOATS(X)                                                                                             \
    X(pa_Abstention1) X(pa_TrueAnsVal1) X(pa_WrongAnsVal1) X(pa_Abstention2) X(pa_TrueAnsVal2) X(pa_WrongAnsVal2)      \
    X(pa_Abstention3) X(pa_TrueAnsVal3) X(pa_WrongAnsVal3) X(pa_PartTrueAnsVal3) X(pa_PartWrongAnsVal3)                \
    X(pa_Abstention4) X(pa_TrueAnsVal4) X(pa_WrongAnsVal4) X(pa_Abstention5) X(pa_TruePosVal5) X(pa_WrongPosVal5)      \
    X(pa_EscWrongPosVal5) X(pa_Abstention6) X(pa_TrueSequenceVal6) X(pa_WrongSequenceVal6) X(pa_Abstention7)           \
    X(pa_TruePosVal7) X(pa_WrongPosVal7) X(pa_EscWrongPosVal7) X(pa_Abstention8) X(pa_TrueAnsVal8) X(pa_WrongAnsVal8)  \
    X(pa_Abstention9) X(pa_TrueAnsVal9) X(pa_WrongAnsVal9) X(pa_Abstention10) X(pa_TrueSequenceVal10)                  \
    X(pa_WrongSequenceVal10) X(pa_Abstention11) X(pa_EssayMinPoint) X(pa_EssayMaxPoint) X(pa_TipUsingPoints)           \
    X(ss_General_NoAnswerPoints) X(ss_General_RightAnswerPoints) X(ss_General_WrongAnswerPoints)
#define QV_SCORE_BOOLS(X)                                                                                              \
    X(pa_IsTrueAnsDef1) X(pa_IsWrongAnsDef1) X(pa_IsTrueAnsDef2) X(pa_IsWrongAnsDef2) X(pa_IsTrueAnsDef3)              \
    X(pa_IsWrongAnsDef3) X(pa_IsPartTrueAnsDef3) X(pa_IsPartWrongAnsDef3) X(pa_IsTrueAnsDef4) X(pa_IsWrongAnsDef4)     \
    X(pa_IsTrueSequenceDef6) X(pa_IsWrongSequenceDef6) X(pa_IsTrueSequenceDef10) X(pa_IsWrongSequenceDef10)            \
    X(pa_UsePercentRating)
#define QV_SCORE_INTS(X) X(pa_MarkCount) X(pa_PassLevel)

// The baseline of a description: a fresh test whose three "UseGlobal" flags are false.
inline void MakeBaseline(TTest &t)
{
    t.UseGlobalFeedbackSettings = false;
    t.UseGlobalResultSettings = false;
    t.UseGlobalScoreSystem = false;
}

// The JSON form of t: the fields that differ from the baseline d (QVTestJsonWrite).
QJsonObject WriteTest(const TTest &t, const TTest &d);

} // namespace quorvina::testjson
