#pragma once
// The readable JSON form of a test, both directions, and the two jobs of the developer
// tool quorvina-testfile: building a ".test" file from a description and dumping one.
// Modules: QVTestJsonRead (description to test), QVTestJsonWrite (test to JSON),
// QVTestJsonCheck (whether a test fits together), QVTestJsonJobs (build and dump); their
// shared private helpers are in QVTestJsonInternal.h.
//
// Shape. The description is one JSON object holding the fields of TTest under their own
// names; owned records are objects and collections are arrays of objects, again with the
// records' field names as keys (TQuestion, TAnswer, TNVKey, TNVLimit, TNVDataUnit,
// TAnalyseScheme, TPredeterminedAnalyse and so on). A field left out keeps the value a
// freshly created record has; the dump leaves out every field that has that value, and
// every field the file does not store in the record's current state (TimeLimit while
// HasTimeLimit is false, the payload of a TNVLimit whose kind carries none, ...).
// Differences from the plain field list:
//   - dates and times are texts "yyyy-MM-dd", "yyyy-MM-ddThh:mm:ss[.zzz]" or, for a value
//     below one day, "hh:mm:ss[.zzz]"; a value no such text names exactly is a number
//     (days since 1899-12-30); both forms are accepted;
//   - TestKind goes through SetTestKind; AnalysisKind, FileName and Result are not part
//     of the form (derived or filled at run time);
//   - UseGlobalFeedbackSettings, UseGlobalResultSettings and UseGlobalScoreSystem are
//     false when left out: the writer always stores the newer blocks, after which the
//     reader takes all three as false, so a true value is stored as false (with a warning);
//   - the Data of a type 2 text is an object {"Html", "Pictures": [{"Name", "Bytes"}]}
//     (the agent's formatted-text container; "Bytes" in Base64, or, in a description,
//     "File": a picture file) or a Base64 text for a document of another format; the
//     Text of such a text may be left out when it is the plain form of the Html;
//   - ItemName of a medium is a file name relative to the media folder: the folder
//     "MediaFolder" names (relative to the description's folder), else the description's
//     folder. Media come only from inside the description's folder: a "MediaFolder" that
//     leads out of it ("..", an absolute name, a link) and a medium that does (a link, or
//     a ".files" folder beside it that the writer would copy along) are refused. Stored
//     media are reduced to their bare names, so a dump names the test's ".files" folder
//     (relative to the test's folder) in "MediaFolder": saved beside the test, it
//     rebuilds to the same bytes;
//   - the kept, uninterpreted fields (Kept...) are arrays where the test holds several.
//
// Input is bounded (sizes below) and validated: a field of the wrong type, a value out of
// its range and an unknown field are refused with a message naming the field's path.
// Input that the writers normalise (wrapped lines joined, "|" inside a type 1 text, an
// empty ItemName, a kind 1 key with an index below -1, fields not stored under their
// flag, ...) is accepted with one warning per field saying what happened to it.

#include "testmodel/QVTest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>

namespace quorvina {

// The largest description and the largest media file the builder reads.
inline constexpr qint64 kMaxDescriptionSize = 32 * 1024 * 1024;
inline constexpr qint64 kMaxMediaFileSize = 64 * 1024 * 1024;

// A description that cannot be used; Message() names the field.
class ETestJsonError : public std::exception {
public:
    explicit ETestJsonError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &Message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Fills a fresh test from a description object. Media names are resolved against
// mediaFolder (an absolute folder) unless the object names its own "MediaFolder"
// (relative to baseFolder). Warnings about fields that will not be stored as given are
// appended. Raises ETestJsonError.
void TestFromJson(const QJsonObject &json, TTest &test, const QString &baseFolder, QStringList &warnings);

// The JSON form of a test (without "MediaFolder").
QJsonObject TestToJson(const TTest &test);

// Checks that a test fits together and appends one warning per problem, naming the field
// path: option, left-item, key, section, scheme and branching indices out of range; a key
// kind that does not suit the question kind (or no key where a knowledge test scores the
// question); questions a knowledge test can never count as right; section lists naming no
// question and questions no section asks; TestQuestionCount against the questions a
// session asks; section schemes against sections; schemes and rating modes without the
// outcomes they need, outcome lists that leave some sessions without a result or hold an
// outcome that is never chosen; a profile mode that ignores the final analyses; options
// that do nothing for the test's kind. The test is not changed.
void CheckTestFits(const TTest &test, QStringList &warnings);

// The result of a job of the tool.
struct TTestJsonJob {
    bool Ok = false;
    QString Error;       // when not Ok
    QStringList Warnings;
    QByteArray Output;   // the dump: indented JSON
};

// Builds a test file from description text; media names relative to baseFolder. The
// file and its ".files" folder are written beside the target and put in place at the end.
// Nothing outside the target and its ".files" folder is removed or written: the folder
// the builder makes carries a marker listing what it put there, and an existing
// "OUT.files" is replaced only when it is such a folder holding nothing else; a link, a
// file, a foreign folder (or a folder in place of the test file) stops the build before
// anything is written. Every writer normalisation and every problem CheckTestFits finds
// is reported as a warning.
TTestJsonJob BuildTestFileFromJson(const QByteArray &description, const QString &baseFolder, const QString &outFile);
// The same for a description file (media relative to its folder).
TTestJsonJob BuildTestFile(const QString &descriptionFile, const QString &outFile);
// Reads a test file and gives its JSON form, with "MediaFolder" set to the name of the
// file's ".files" folder (relative to the test's folder); CheckTestFits's findings are
// the warnings.
TTestJsonJob DumpTestFile(const QString &testFile);

} // namespace quorvina
