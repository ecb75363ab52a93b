#pragma once
// The small value records that the test model, the sessions and the settings share: an
// integer pair, a keyword synonym, a value criterion with its synonyms, an attached media
// item, a text with its format, a text with attached media items, a developer card, a
// language, a translation and an installed report template.
//
// Every record describes its stream form once in StreamFields (see NVStreamIO.h); the
// registry and data-set forms exist only on the records the agent stores that way.

#include "foundation/NVDateTime.h"
#include "foundation/NVFormattedText.h"
#include "foundation/NVMemoryStream.h"
#include "foundation/UCommonTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorvina {

class TNVStreamIO;
class TNVDataSet;

// ---------------------------------------------------------------------------------------
// An ordered pair of integers (the pair lists of matching keys and answers).
class TDuplexInteger : public TNorvaneCollectionItem {
public:
    explicit TDuplexInteger(TNorvaneCollection *collection = nullptr);

    std::int32_t Value1 = -1;
    std::int32_t Value2 = -1;
    bool Demo = false; // in the newer block; not compared

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// ---------------------------------------------------------------------------------------
// An alternative wording accepted for a text criterion, with the weight of its points.
class TKeyWordSynonym : public TNorvaneCollectionItem {
public:
    explicit TKeyWordSynonym(TNorvaneCollection *collection = nullptr);

    QString Text;
    double Weight = 1.0;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// ---------------------------------------------------------------------------------------
// A value criterion of a question's key and of the answer-text matching.
class TNVLimit : public TNorvaneCollectionItem {
public:
    explicit TNVLimit(TNorvaneCollection *collection = nullptr);
    ~TNVLimit() override;

    // 0 none; 1 text; 2 integer range; 3 real range; 4 Boolean; 5, 6, 7 date-time values.
    // The payload is chosen by Kind & 127.
    std::uint8_t Kind = 1;
    // 0 none; for Kind 1 and 4 only the codes 3 and 4 carry a value.
    std::uint8_t Condition = 3;
    QString Text;
    // No value (invalid) until set; by kind an int, a double, a bool or a TDateTime
    // (stored as QVariant::fromValue<TDateTime>).
    QVariant LowValue;
    QVariant HighValue;
    // 0 plain text, 1 wildcard mask, 2 regular expression.
    std::uint8_t MatchMode = 0;
    bool CaseSensitive = false;
    bool WholeText = true;
    std::unique_ptr<TNVCollection<TKeyWordSynonym>> Synonyms;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// ---------------------------------------------------------------------------------------
// One attached file: a picture, a sound, a video or another document.
class TNVDataUnit : public TNorvaneCollectionItem {
public:
    explicit TNVDataUnit(TNorvaneCollection *collection = nullptr);

    // 0 empty; 1 image; 2 audio; 3 video; 7 with an associated application (ItemApp);
    // other values are kept as they are.
    std::uint8_t ItemType = 0;
    // Placement code; 0 ends the stored form.
    std::uint8_t PlaceType = 1;
    QString Caption;
    QString Descript;
    // The file; a bare name inside the companion folder once stored.
    QString ItemName;
    QString ItemApp; // stored only for ItemType 7
    bool IsAutoShow = false;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    // Writing first stores the referenced file beside the stream's file (an item whose
    // file cannot be stored is saved as empty).
    void StreamFields(TNVStreamIO &io) override;
    void SaveToRegistry(const QString &prefix) override;
    void LoadFromRegistry(const QString &prefix) override;
    void SaveToDataSet(TNVDataSet *dataSet, int ownerId, const QString &ownerField) override;
    void LoadFromDataSet(TNVDataSet *dataSet) override;
    QString RegistryTag() const override;
};

// ---------------------------------------------------------------------------------------
// A text of a question, an answer, a tip, a section or a result.
class TNorvaneTextData : public TNorvaneCollectionItem {
public:
    // TextType starts as the setting DefaultNewTextType.
    explicit TNorvaneTextData(TNorvaneCollection *collection = nullptr);
    ~TNorvaneTextData() override;

    // 0 plain text; 1 lines with a named format; 2 formatted document.
    std::uint8_t TextType = 2;
    QString Text; // for type 2 the plain form of the document
    QString FormatName = QStringLiteral("Default1");
    // Type 2: the document bytes, normally the agent's container (NVFormattedText.h); a blob of
    // another format is kept byte for byte. An empty document is 0 bytes.
    std::unique_ptr<TMemoryStream> Data;

    // Types 0 and 1: Text is blank; type 2: Data holds no bytes; other types: true.
    bool IsEmpty() const;

    // Makes this a type 2 text holding the document; Text becomes its plain form.
    void SetDocument(const QString &html, const std::vector<TEmbeddedPicture> &pictures = {});
    // The document of Data; nullopt when Data is empty or not the agent's container.
    std::optional<TFormattedDocument> Document() const;
    // Data holds the agent's container.
    bool HasOwnDocument() const;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    // Empties Data before reading, so no earlier bytes survive a load.
    void LoadFromStream(TNVFileStream *stream) override;
    void StreamFields(TNVStreamIO &io) override;
};

// ---------------------------------------------------------------------------------------
// A text with its attached media items: the base of questions and tips.
class TNVRepresentationItem : public TNorvaneTextData {
public:
    explicit TNVRepresentationItem(TNorvaneCollection *collection = nullptr);
    ~TNVRepresentationItem() override;

    std::unique_ptr<TNVCollection<TNVDataUnit>> DataUnits;

    // -1 for item type 0 or without data units; else the first unit of that type, -1 when none.
    int IndexOfDataUnitType(std::uint8_t itemType) const;
    bool HasImage() const;
    bool HasAudio() const;
    bool HasVideo() const;
    // The ItemName of the first unit of item type 1, 2 or 3; empty when none.
    QString GetImageFile() const;
    QString GetAudioFile() const;
    QString GetVideoFile() const;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// ---------------------------------------------------------------------------------------
// The developer card of a test.
class TDeveloper : public TNorvaneCollectionItem {
public:
    explicit TDeveloper(TNorvaneCollection *collection = nullptr);

    QString Name;
    QString Organisation;
    QString WWW;
    QString EMail;
    QString OtherContacts;
    QString Awards;
    QString Additional;
    QString CopyrightText;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
    // Columns "Dev_Name" ... "Dev_Copyright"; columns the table lacks are skipped.
    void SaveToDataSet(TNVDataSet *dataSet, int ownerId, const QString &ownerField) override;
    void LoadFromDataSet(TNVDataSet *dataSet) override;
};

// ---------------------------------------------------------------------------------------
// A language of a test's texts.
class TLanguageItem : public TNorvaneCollectionItem {
public:
    explicit TLanguageItem(TNorvaneCollection *collection = nullptr);

    QString Name = QStringLiteral("Russian");
    QString LocaleID = QStringLiteral("$00000419");
    QString Ext = QStringLiteral("RUS");

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
    void SaveToRegistry(const QString &prefix) override;
    void LoadFromRegistry(const QString &prefix) override;
    QString RegistryTag() const override;
};

// ---------------------------------------------------------------------------------------
// A language with its translated strings.
class TTranslationItem : public TNorvaneCollectionItem {
public:
    explicit TTranslationItem(TNorvaneCollection *collection = nullptr);
    ~TTranslationItem() override;

    std::unique_ptr<TLanguageItem> Language; // stand-alone
    QStringList Strings;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    // Reading an empty list keeps the strings held before.
    void StreamFields(TNVStreamIO &io) override;
};

// ---------------------------------------------------------------------------------------
// An installed report template (the items of the setting InstalledReports). Only the
// registry form and Assign; streaming and IsEqual are the base's (nothing, false).
class TReportItem : public TNorvaneCollectionItem {
public:
    explicit TReportItem(TNorvaneCollection *collection = nullptr);

    QString FileName;
    bool IsUsed = true;
    std::int32_t AppModeID = 0;

    void Assign(const TNorvaneCollectionItem *source) override;
    void SaveToRegistry(const QString &prefix) override;
    void LoadFromRegistry(const QString &prefix) override;
    QString RegistryTag() const override;
};

} // namespace quorvina
