#pragma once
// The catalogue entry of a test registered on this computer (local mode): where its file
// is, whether it is offered for testing, and a copy of the test's header and texts, so
// that lists, caches and reports show the test without opening its file.

#include "foundation/NVDateTime.h"
#include "foundation/UCommonTypes.h"

#include <QString>

#include <cstdint>

namespace quorvina {

class TTest;
class TNVStreamIO;

// The text of a limit or restriction that does not apply.
inline const QString kNotLimitedText = QStringLiteral("не ограничено");

class TTestAccount : public TNorvaneCollectionItem {
public:
    // The record base's constructor (the data-file reader): empty values, every field is
    // then read.
    explicit TTestAccount(TNorvaneCollection *collection = nullptr);
    // An entry registered by the agent: IsUsing := inUse, FileName := fileName relative to
    // the tests folder; with a test, its header (FillFromTest), else the values of an entry
    // without a test. Registered now, Demo the default record origin.
    TTestAccount(TNorvaneCollection *collection, const TTest *test, const QString &fileName, const QString &folder,
                 bool inUse, std::uint8_t accountKind);

    // State: the test file was read and the test is declared valid.
    static constexpr std::int32_t StateValid = 3;
    // State: the file was read but the test is not declared valid.
    static constexpr std::int32_t StateNotValid = 0;
    // State: the file is missing.
    static constexpr std::int32_t StateMissing = 1;

    bool IsUsing = false;
    std::uint8_t AccountKind = 0; // carried
    QString FileName;             // relative to the tests folder
    QString Folder;               // carried
    QString TestName;
    QString TID;
    std::int32_t TestRating = 0;
    std::int32_t TestQuestionCount = 0;
    std::int32_t Reserved = 0;    // carried
    QString Language;
    std::uint8_t HeaderCode = 0;
    std::uint8_t TestType = 0;    // the test kind
    QString Category;
    QString SubCategory;
    QString Developer;            // the developer card's copyright text
    TDateTime DateCreated;
    TDateTime TimeModified;
    QString TimeLimitation;       // "hh:mm:ss" or "не ограничено"
    QString AgeSexRestriction;
    QString Description;          // the plain text of the test's purpose
    QString Instruction;          // the plain text of the test's instruction
    std::int32_t Reserved2 = 0;   // carried
    std::int32_t State = 0;       // StateValid, StateNotValid or StateMissing
    TDateTime Registered;
    bool Demo = false;
    bool WebReady = false;        // cleared together with IsUsing when the test is not valid
    bool Reserved3 = false;       // carried
    QString Notes;                // carried

    // Copies the header of a loaded test; nothing for a missing test.
    void FillFromTest(const TTest *test);
    // Reloads the entry from its test file: a missing file gives State 1, IsUsing false and
    // false; a file that loads gives FillFromTest and true; one the reader refuses gives
    // false and leaves the entry unchanged. An error raised while reading passes to the
    // caller, the entry unchanged.
    bool Refresh();

    // Equal when TID is equal (the only field compared).
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void Assign(const TNorvaneCollectionItem *source) override;
    void StreamFields(TNVStreamIO &io) override;
};

// The time-limit text of a test: the time of day of TimeLimit as "hh:mm:ss" when the limit
// is on and TimeLimit is at least 1.0, else "не ограничено".
QString TimeLimitationText(const TTest &test);
// The restriction text: the caption of the sex (empty beyond the captions) and " " with the
// sex restriction, then "AgeMin - AgeMax  лет" with the age restriction; "не ограничено"
// when neither applies.
QString AgeSexRestrictionText(const TTest &test);

} // namespace quorvina
