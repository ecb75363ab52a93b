/*
 * Implements the record classes built on the collection base: their field copies, their
 * comparisons and their stored forms in streams, the registry and database rows. A StreamFields()
 * method serves both directions, so the order of its calls is the stored format and cannot change
 * without breaking existing data. Where the stored value differs from the one in memory, it passes
 * through a local that is filled when writing and copied back when reading. Copies and comparisons
 * check the class with dynamic_cast: a null or a record of another class is ignored by the first
 * and unequal for the second. Records that own other records pass the work on to them.
 */
#include "foundation/UCommonValues.h"

#include "foundation/NVDataSet.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmDB.h"
#include "foundation/USettings.h"

#include <QDateTime>

namespace quorvina {

namespace {

// A long string written through a conversion and kept as read.
void LongConverted(TNVStreamIO &io, QString &field, QString (*toStored)(const QString &))
{
    // The conversion works on a copy, so writing leaves the field as it was. Reading does not undo
    // it: the record comes back with the converted text.
    QString stored = io.Writing() ? toStored(field) : QString();
    io.Long(stored);
    if (io.Reading())
        field = stored;
}

TDateTime VariantToDateTime(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>();
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return TDateTime::FromQDateTime(v.toDateTime());
    if (v.metaType() == QMetaType::fromType<QDate>())
        return TDateTime::FromDate(v.toDate());
    return TDateTime(v.toDouble()); // no value: 0
}

double VariantToDouble(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>().Value;
    return v.toDouble();
}

} // namespace

// =======================================================================================
// TDuplexInteger

TDuplexInteger::TDuplexInteger(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

// Copies the record's own fields only. OwnerTest and the place in a collection belong to the
// target and stay as they are; the same holds for the other Assign() methods here.
void TDuplexInteger::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TDuplexInteger *>(source);
    if (!s)
        return;
    Value1 = s->Value1;
    Value2 = s->Value2;
    Demo = s->Demo;
}

// Demo takes no part, though Assign() copies it: two records that differ only in Demo are equal.
bool TDuplexInteger::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TDuplexInteger *>(other);
    return o && Value1 == o->Value1 && Value2 == o->Value2;
}

void TDuplexInteger::StreamFields(TNVStreamIO &io)
{
    io.Integer(Value1);
    io.Integer(Value2);
    // Demo sits in a second block. A stored record that ends after Value2 leaves Demo as it
    // stands. End() belongs inside the branch, because without a further block NextBlock() has
    // already dealt with the byte that ends the record.
    if (io.NextBlock()) {
        io.Boolean(Demo);
        io.End();
    }
}

// =======================================================================================
// TKeyWordSynonym

TKeyWordSynonym::TKeyWordSynonym(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TKeyWordSynonym::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TKeyWordSynonym *>(source);
    if (!s)
        return;
    Text = s->Text;
    Weight = s->Weight;
}

// Both fields must match exactly: Text with regard to case, Weight without a tolerance.
bool TKeyWordSynonym::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TKeyWordSynonym *>(other);
    return o && Text == o->Text && Weight == o->Weight;
}

void TKeyWordSynonym::StreamFields(TNVStreamIO &io)
{
    io.Short(Text);
    io.Float(Weight);
    io.End();
}

// =======================================================================================
// TNVLimit

TNVLimit::TNVLimit(TNorvaneCollection *collection)
    : TNorvaneCollectionItem(collection), Synonyms(std::make_unique<TNVCollection<TKeyWordSynonym>>())
{
}

TNVLimit::~TNVLimit() = default;

void TNVLimit::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TNVLimit *>(source);
    if (!s || s == this)
        return;
    Kind = s->Kind;
    Condition = s->Condition;
    Text = s->Text;
    LowValue = s->LowValue;
    HighValue = s->HighValue;
    MatchMode = s->MatchMode;
    CaseSensitive = s->CaseSensitive;
    WholeText = s->WholeText;
    // Without a list in the source the present synonyms stay. Otherwise they are copied record by
    // record, so the two limits share none of them.
    if (s->Synonyms) {
        if (!Synonyms)
            Synonyms = std::make_unique<TNVCollection<TKeyWordSynonym>>();
        Synonyms->Assign(*s->Synonyms);
    }
}

// The fields are compared whatever the Kind, so a value left in a field that this Kind does not
// store still makes two limits unequal. The order of the synonyms counts too.
bool TNVLimit::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TNVLimit *>(other);
    return o && Kind == o->Kind && Condition == o->Condition && Text == o->Text && LowValue == o->LowValue
           && HighValue == o->HighValue && MatchMode == o->MatchMode && CaseSensitive == o->CaseSensitive
           && WholeText == o->WholeText && CompareCollections(Synonyms.get(), o->Synonyms.get());
}

// Kind (integer); 0 ends the record. Condition (integer); 0 ends it. A Kind byte of
// exactly 1 or 4 with a Condition other than 3 and 4 ends it. Then the payload chosen by
// Kind & 127 and the end byte. A value the record lacks is written as 0.
void TNVLimit::StreamFields(TNVStreamIO &io)
{
    // The early returns leave the record without an end byte, so reader and writer must take the
    // same way out. They do, because both decide by the Kind and Condition that have just passed
    // through the stream. Fields behind a return keep their earlier values on reading.
    io.ByteAsInteger(Kind);
    if (Kind == 0)
        return;
    io.ByteAsInteger(Condition);
    if (Condition == 0)
        return;
    // This tests the whole byte, while the switch below masks off the top bit. Kind 1 with
    // Condition 2 stops here; Kind 129 (128 + 1) with Condition 2 goes on, and 129 & 127 = 1 gives
    // it the payload of case 1.
    if ((Kind == 1 || Kind == 4) && Condition != 3 && Condition != 4)
        return;

    switch (Kind & 127) {
    case 1:
        // Collection() needs a list to fill or to write, even if it is an empty one.
        if (!Synonyms)
            Synonyms = std::make_unique<TNVCollection<TKeyWordSynonym>>();
        io.Short(Text);
        io.ByteAsInteger(MatchMode);
        // The two flags are in the stream for MatchMode 0 only. When another mode is read they
        // keep their present values, so MatchMode has to come first.
        if (MatchMode == 0) {
            io.Boolean(CaseSensitive);
            io.Boolean(WholeText);
        }
        io.Collection(Synonyms.get());
        break;
    case 2: {
        // toInt() gives 0 for an empty variant or for text that is not a number. After reading,
        // both bounds are integers, whatever type the variants had when they were saved.
        std::int32_t low = io.Writing() ? LowValue.toInt() : 0;
        std::int32_t high = io.Writing() ? HighValue.toInt() : 0;
        io.Integer(low);
        io.Integer(high);
        if (io.Reading()) {
            LowValue = QVariant(low);
            HighValue = QVariant(high);
        }
        break;
    }
    case 3: {
        // A bound held as a TDateTime is written as its number and comes back as a plain double.
        double low = io.Writing() ? VariantToDouble(LowValue) : 0.0;
        double high = io.Writing() ? VariantToDouble(HighValue) : 0.0;
        io.Float(low);
        io.Float(high);
        if (io.Reading()) {
            LowValue = QVariant(low);
            HighValue = QVariant(high);
        }
        break;
    }
    case 4: {
        // This kind has a single value: HighValue is not stored, and reading leaves it alone.
        bool low = io.Writing() ? LowValue.toBool() : false;
        io.Boolean(low);
        if (io.Reading())
            LowValue = QVariant(low);
        break;
    }
    case 5:
    case 6:
    case 7: {
        // The three kinds share one form. A bound saved from a QDate, a QDateTime or a number
        // comes back as a TDateTime, so code that uses the bounds after a load must expect that
        // type.
        TDateTime low = io.Writing() ? VariantToDateTime(LowValue) : TDateTime();
        TDateTime high = io.Writing() ? VariantToDateTime(HighValue) : TDateTime();
        io.DateTime(low);
        io.DateTime(high);
        if (io.Reading()) {
            LowValue = QVariant::fromValue(low);
            HighValue = QVariant::fromValue(high);
        }
        break;
    }
    // Other kinds have no payload. Kind 128 with Condition 1, for example, gives 128 & 127 = 0 and
    // stores Kind, Condition and the end byte.
    default:
        break;
    }
    io.End();
}

// =======================================================================================
// TNVDataUnit

TNVDataUnit::TNVDataUnit(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TNVDataUnit::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TNVDataUnit *>(source);
    if (!s)
        return;
    ItemType = s->ItemType;
    PlaceType = s->PlaceType;
    Caption = s->Caption;
    Descript = s->Descript;
    ItemName = s->ItemName;
    ItemApp = s->ItemApp;
    IsAutoShow = s->IsAutoShow;
}

// ItemApp counts for each ItemType here, though the stored forms keep it for type 7 only.
bool TNVDataUnit::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TNVDataUnit *>(other);
    return o && ItemType == o->ItemType && PlaceType == o->PlaceType && Caption == o->Caption && Descript == o->Descript
           && ItemName == o->ItemName && ItemApp == o->ItemApp && IsAutoShow == o->IsAutoShow;
}

// The tag is part of the stored value names; with another one LoadFromRegistry() would no longer
// find what was saved before.
QString TNVDataUnit::RegistryTag() const { return QStringLiteral("DataUnit"); }

// ItemType (integer); 0 ends the record. PlaceType (integer); 0 ends it. Caption (short),
// Descript (long, wrapped lines joined), ItemName (short), ItemApp (short, item type 7
// only), IsAutoShow (byte), end byte.
void TNVDataUnit::StreamFields(TNVStreamIO &io)
{
    // Writing can change the record itself: a name that StoreAttachment() turns down is cleared,
    // and a unit without a name becomes type 0. This must happen before the first field goes out,
    // because ItemType leads the form and its 0 tells the reader that nothing follows.
    if (io.Writing()) {
        if (!io.Stream()->StoreAttachment(ItemName))
            ItemName.clear();
        if (ItemName.isEmpty())
            ItemType = 0;
    }
    io.ByteAsInteger(ItemType);
    if (ItemType == 0)
        return;
    io.ByteAsInteger(PlaceType);
    if (PlaceType == 0)
        return;
    io.Short(Caption);
    LongConverted(io, Descript, &JoinWrappedLines);
    io.Short(ItemName);
    // The type that has just passed through the stream decides, so ItemType must stay ahead of
    // ItemApp. For other types ItemApp keeps its earlier value on reading.
    if (ItemType == 7)
        io.Short(ItemApp);
    io.Boolean(IsAutoShow);
    io.End();
}

void TNVDataUnit::SaveToRegistry(const QString &prefix)
{
    TRegistry *reg = OptionsRegistry.get();
    // Without a registry object nothing is saved, the record stays unchanged and the caller is not
    // told.
    if (!reg)
        return;
    // As in the stream form, a unit without a name becomes type 0 in memory too. Only ItemType is
    // written then. Values saved earlier under the other names are not removed here, but
    // LoadFromRegistry() stops at the 0 and does not read them.
    if (ItemName.isEmpty())
        ItemType = 0;
    RegWriteInteger(reg, RegistryValueName(prefix, QStringLiteral("ItemType")), ItemType);
    if (ItemType == 0)
        return;
    RegWriteInteger(reg, RegistryValueName(prefix, QStringLiteral("PlaceType")), PlaceType);
    if (PlaceType == 0)
        return;
    RegWriteString(reg, RegistryValueName(prefix, QStringLiteral("Caption")), Caption);
    RegWriteString(reg, RegistryValueName(prefix, QStringLiteral("Descript")), JoinWrappedLines(Descript));
    RegWriteString(reg, RegistryValueName(prefix, QStringLiteral("ItemName")), ItemName);
    if (ItemType == 7)
        RegWriteString(reg, RegistryValueName(prefix, QStringLiteral("ItemApp")), ItemApp);
    RegWriteBool(reg, RegistryValueName(prefix, QStringLiteral("IsAutoShow")), IsAutoShow);
}

void TNVDataUnit::LoadFromRegistry(const QString &prefix)
{
    const TRegistry *reg = OptionsRegistry.get();
    if (!reg)
        return;
    // The cast keeps the low 8 bits, so a stored 256 would become 0 and end the load. After an
    // early end the remaining fields hold what they held before.
    ItemType = std::uint8_t(RegReadInteger(reg, RegistryValueName(prefix, QStringLiteral("ItemType")), 0));
    if (ItemType == 0)
        return;
    // The fallback is 1, not 0 as for ItemType: a unit stored without a place still loads, where a
    // 0 would end the load here.
    PlaceType = std::uint8_t(RegReadInteger(reg, RegistryValueName(prefix, QStringLiteral("PlaceType")), 1));
    if (PlaceType == 0)
        return;
    Caption = RegReadString(reg, RegistryValueName(prefix, QStringLiteral("Caption")), QString());
    Descript = RegReadString(reg, RegistryValueName(prefix, QStringLiteral("Descript")), QString());
    ItemName = RegReadString(reg, RegistryValueName(prefix, QStringLiteral("ItemName")), QString());
    if (ItemType == 7)
        ItemApp = RegReadString(reg, RegistryValueName(prefix, QStringLiteral("ItemApp")), QString());
    IsAutoShow = RegReadBool(reg, RegistryValueName(prefix, QStringLiteral("IsAutoShow")), false);
}

void TNVDataUnit::SaveToDataSet(TNVDataSet *dataSet, int ownerId, const QString &ownerField)
{
    if (!dataSet)
        return;
    // With an empty ownerField the row gets no owner key, and ownerId is not used.
    if (!ownerField.isEmpty())
        SetFieldInteger(dataSet, ownerField, ownerId);
    if (ItemName.isEmpty())
        ItemType = 0;
    // The type is set even when it is 0, so that LoadFromDataSet() can tell from the row that
    // there is no unit. The columns after an early return are not touched.
    SetFieldInteger(dataSet, QStringLiteral("ItemType"), ItemType);
    if (ItemType == 0)
        return;
    SetFieldInteger(dataSet, QStringLiteral("PlaceType"), PlaceType);
    if (PlaceType == 0)
        return;
    SetFieldString(dataSet, QStringLiteral("Caption"), Caption);
    SetFieldString(dataSet, QStringLiteral("Descript"), JoinWrappedLines(Descript));
    SetFieldString(dataSet, QStringLiteral("ItemName"), ItemName);
    if (ItemType == 7)
        SetFieldString(dataSet, QStringLiteral("ItemApp"), ItemApp);
    SetFieldBoolean(dataSet, QStringLiteral("IsAutoShow"), IsAutoShow);
}

// Takes the same steps as LoadFromRegistry(), with the same fallbacks (0 for ItemType, 1 for
// PlaceType) and the same early ends. The two need to change together.
void TNVDataUnit::LoadFromDataSet(TNVDataSet *dataSet)
{
    if (!dataSet)
        return;
    ItemType = std::uint8_t(ColumnInteger(dataSet, QStringLiteral("ItemType"), 0));
    if (ItemType == 0)
        return;
    PlaceType = std::uint8_t(ColumnInteger(dataSet, QStringLiteral("PlaceType"), 1));
    if (PlaceType == 0)
        return;
    Caption = ColumnString(dataSet, QStringLiteral("Caption"));
    Descript = ColumnString(dataSet, QStringLiteral("Descript"));
    ItemName = ColumnString(dataSet, QStringLiteral("ItemName"));
    if (ItemType == 7)
        ItemApp = ColumnString(dataSet, QStringLiteral("ItemApp"));
    IsAutoShow = ColumnBoolean(dataSet, QStringLiteral("IsAutoShow"), false);
}

// =======================================================================================
// TNorvaneTextData

TNorvaneTextData::TNorvaneTextData(TNorvaneCollection *collection)
    : TNorvaneCollectionItem(collection), TextType(std::uint8_t(AppSettings.DefaultNewTextType)),
      Data(std::make_unique<TMemoryStream>())
{
}

TNorvaneTextData::~TNorvaneTextData() = default;

// The type decides what counts as content. Types 0 and 1 are empty when Text holds only blanks.
// Type 2 goes by the size of the document and ignores Text, so a document made of pictures alone
// can count as content. Other types are empty.
bool TNorvaneTextData::IsEmpty() const
{
    switch (TextType) {
    case 0:
    case 1:
        return TrimBlanks(Text).isEmpty();
    case 2:
        return !Data || Data->Size() == 0;
    default:
        return true;
    }
}

// A document without text and without pictures is stored as 0 bytes (an empty text).
void TNorvaneTextData::SetDocument(const QString &html, const std::vector<TEmbeddedPicture> &pictures)
{
    TextType = 2;
    // The plain text is kept beside the document: the test for an empty one below and IsEqual()
    // both go by it.
    Text = PlainTextFromHtml(html);
    if (!Data)
        Data = std::make_unique<TMemoryStream>();
    // An image tag counts as content even when the text is blank and no pictures were passed. The
    // search ignores case, so "<IMG" is found as well.
    if (TrimBlanks(Text).isEmpty() && pictures.empty() && !html.contains(QLatin1String("<img"), Qt::CaseInsensitive))
        Data->Clear();
    else
        Data->Assign(BuildFormattedDocument(html, pictures));
}

std::optional<TFormattedDocument> TNorvaneTextData::Document() const
{
    // 0 bytes is the form that SetDocument() gives to an empty document, so it is answered here
    // and not passed to the parser.
    if (!Data || Data->Size() == 0)
        return std::nullopt;
    return ReadFormattedDocument(Data->Data());
}

// Goes by the bytes in Data alone; TextType is not looked at.
bool TNorvaneTextData::HasOwnDocument() const { return Data && IsFormattedDocument(Data->Data()); }

void TNorvaneTextData::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TNorvaneTextData *>(source);
    if (!s || s == this)
        return;
    TextType = s->TextType;
    // Copies only what the type uses. After a copy from a type 0 record, FormatName and Data still
    // hold what they held before.
    switch (TextType) {
    case 0:
        Text = s->Text;
        break;
    case 1:
        Text = s->Text;
        FormatName = s->FormatName;
        break;
    case 2:
        Text = s->Text;
        if (!Data)
            Data = std::make_unique<TMemoryStream>();
        // Cleared first, so that a source without Data leaves an empty document and not the old
        // one.
        Data->Clear();
        if (s->Data)
            Data->Assign(s->Data->Data());
        break;
    default:
        break;
    }
}

bool TNorvaneTextData::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TNorvaneTextData *>(other);
    if (!o || TextType != o->TextType)
        return false;
    // Compares by type, so FormatName matters for type 1 only and a leftover in it does not make
    // other texts differ. Records of the same type outside 0 to 2 are equal.
    switch (TextType) {
    case 0:
    case 2:
        return Text == o->Text;
    case 1:
        return Text == o->Text && FormatName == o->FormatName;
    default:
        return true;
    }
}

void TNorvaneTextData::LoadFromStream(TNVFileStream *stream)
{
    if (!stream)
        return;
    TNorvaneCollectionItem::LoadFromStream(stream); // StreamFields empties Data first
}

// TextType (integer); then type 0: Text with wrapped lines joined (long); type 1: Text
// with its lines joined by "|" (long) and FormatName (short); type 2: Text (long) and
// the document (blob); other types nothing; the end byte.
void TNorvaneTextData::StreamFields(TNVStreamIO &io)
{
    // Clear() and Blob() below use the object directly, so it must exist before either direction
    // starts.
    if (!Data)
        Data = std::make_unique<TMemoryStream>();
    if (io.Reading())
        Data->Clear(); // the blob reader writes at the position: no earlier bytes survive
    io.ByteAsInteger(TextType);
    switch (TextType) {
    case 0:
        LongConverted(io, Text, &JoinWrappedLines);
        break;
    case 1:
        LongConverted(io, Text, &JoinLinesWithBar);
        // Reading turns the stored bars back into line breaks: "a|b" becomes "a", a CR LF and "b".
        // Type 0 has no such step, so its joined lines stay joined.
        if (io.Reading())
            Text.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
        io.Short(FormatName);
        break;
    case 2:
        io.Long(Text);
        io.Blob(*Data);
        break;
    default:
        break;
    }
    io.End();
}

// =======================================================================================
// TNVRepresentationItem

TNVRepresentationItem::TNVRepresentationItem(TNorvaneCollection *collection)
    : TNorvaneTextData(collection), DataUnits(std::make_unique<TNVCollection<TNVDataUnit>>())
{
}

TNVRepresentationItem::~TNVRepresentationItem() = default;

// The first match wins: with several units of one type, the earliest in the list supplies the file
// name. Type 0 is turned down at once, since it marks a unit without content.
int TNVRepresentationItem::IndexOfDataUnitType(std::uint8_t itemType) const
{
    if (itemType == 0 || !DataUnits || DataUnits->Count() == 0)
        return -1;
    for (int i = 0; i < DataUnits->Count(); ++i)
        if (DataUnits->Items(i)->ItemType == itemType)
            return i;
    return -1;
}

// The type numbers here must match those in the three file getters below. A unit can have the type
// but no name, so HasImage() may be true while GetImageFile() is empty.
bool TNVRepresentationItem::HasImage() const { return IndexOfDataUnitType(1) >= 0; }
bool TNVRepresentationItem::HasAudio() const { return IndexOfDataUnitType(2) >= 0; }
bool TNVRepresentationItem::HasVideo() const { return IndexOfDataUnitType(3) >= 0; }

namespace {
QString FileOfType(const TNVRepresentationItem &item, std::uint8_t itemType)
{
    const int index = item.IndexOfDataUnitType(itemType);
    return index < 0 ? QString() : item.DataUnits->Items(index)->ItemName;
}
} // namespace

QString TNVRepresentationItem::GetImageFile() const { return FileOfType(*this, 1); }
QString TNVRepresentationItem::GetAudioFile() const { return FileOfType(*this, 2); }
QString TNVRepresentationItem::GetVideoFile() const { return FileOfType(*this, 3); }

void TNVRepresentationItem::Assign(const TNorvaneCollectionItem *source)
{
    TNorvaneTextData::Assign(source);
    const auto *s = dynamic_cast<const TNVRepresentationItem *>(source);
    // The text part has been copied by now. A source that is a TNorvaneTextData but not a
    // representation ends here: its text is taken and the data units stay.
    if (!s || s == this || !s->DataUnits)
        return;
    if (!DataUnits)
        DataUnits = std::make_unique<TNVCollection<TNVDataUnit>>();
    DataUnits->Assign(*s->DataUnits);
}

bool TNVRepresentationItem::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TNVRepresentationItem *>(other);
    // The units are compared only when the text parts are equal, and their order counts.
    return o && TNorvaneTextData::IsEqual(o) && CompareCollections(DataUnits.get(), o->DataUnits.get());
}

// The text data's whole form (with its end byte), the data units (collection), the end byte.
void TNVRepresentationItem::StreamFields(TNVStreamIO &io)
{
    // The call must name the parent class; without it this override would call itself without end.
    TNorvaneTextData::StreamFields(io);
    if (!DataUnits)
        DataUnits = std::make_unique<TNVCollection<TNVDataUnit>>();
    io.Collection(DataUnits.get());
    io.End();
}

// =======================================================================================
// TDeveloper

TDeveloper::TDeveloper(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

// The fields are named one by one here, in IsEqual(), in StreamFields() and in both data set
// methods. A new field has to be added to each of them, and in the stream as a new block at the
// end, so that older data still reads.
void TDeveloper::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TDeveloper *>(source);
    if (!s)
        return;
    Name = s->Name;
    Organisation = s->Organisation;
    WWW = s->WWW;
    EMail = s->EMail;
    OtherContacts = s->OtherContacts;
    Awards = s->Awards;
    Additional = s->Additional;
    CopyrightText = s->CopyrightText;
}

bool TDeveloper::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TDeveloper *>(other);
    return o && Name == o->Name && Organisation == o->Organisation && WWW == o->WWW && EMail == o->EMail
           && OtherContacts == o->OtherContacts && Awards == o->Awards && Additional == o->Additional
           && CopyrightText == o->CopyrightText;
}

void TDeveloper::StreamFields(TNVStreamIO &io)
{
    io.Short(Name);
    io.Short(Organisation);
    io.Short(WWW);
    io.Short(EMail);
    // These three come back from a stream with their wrapped lines joined. The data set methods
    // below pass them on without this conversion, so the two stored forms of one record can
    // differ.
    LongConverted(io, OtherContacts, &JoinWrappedLines);
    LongConverted(io, Awards, &JoinWrappedLines);
    LongConverted(io, Additional, &JoinWrappedLines);
    io.Short(CopyrightText);
    io.End();
}

void TDeveloper::SaveToDataSet(TNVDataSet *dataSet, int ownerId, const QString &ownerField)
{
    if (!dataSet)
        return;
    if (!ownerField.isEmpty())
        SetFieldInteger(dataSet, ownerField, ownerId);
    SetFieldString(dataSet, QStringLiteral("Dev_Name"), Name);
    SetFieldString(dataSet, QStringLiteral("Dev_Organisation"), Organisation);
    SetFieldString(dataSet, QStringLiteral("Dev_WWW"), WWW);
    SetFieldString(dataSet, QStringLiteral("Dev_EMail"), EMail);
    SetFieldString(dataSet, QStringLiteral("Dev_OtherContacts"), OtherContacts);
    SetFieldString(dataSet, QStringLiteral("Dev_Awards"), Awards);
    SetFieldString(dataSet, QStringLiteral("Dev_Additional"), Additional);
    SetFieldString(dataSet, QStringLiteral("Dev_Copyright"), CopyrightText);
}

void TDeveloper::LoadFromDataSet(TNVDataSet *dataSet)
{
    if (!dataSet)
        return;
    // No leading type value can end this load early, so it replaces all eight fields.
    Name = ColumnString(dataSet, QStringLiteral("Dev_Name"));
    Organisation = ColumnString(dataSet, QStringLiteral("Dev_Organisation"));
    WWW = ColumnString(dataSet, QStringLiteral("Dev_WWW"));
    EMail = ColumnString(dataSet, QStringLiteral("Dev_EMail"));
    OtherContacts = ColumnString(dataSet, QStringLiteral("Dev_OtherContacts"));
    Awards = ColumnString(dataSet, QStringLiteral("Dev_Awards"));
    Additional = ColumnString(dataSet, QStringLiteral("Dev_Additional"));
    CopyrightText = ColumnString(dataSet, QStringLiteral("Dev_Copyright"));
}

// =======================================================================================
// TLanguageItem

TLanguageItem::TLanguageItem(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TLanguageItem::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TLanguageItem *>(source);
    if (!s)
        return;
    Name = s->Name;
    LocaleID = s->LocaleID;
    Ext = s->Ext;
}

// LocaleID is text and is compared as such: "$419" and "$00000419" are different here, although
// they write the same number.
bool TLanguageItem::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TLanguageItem *>(other);
    return o && Name == o->Name && LocaleID == o->LocaleID && Ext == o->Ext;
}

void TLanguageItem::StreamFields(TNVStreamIO &io)
{
    io.Short(Name);
    io.Short(LocaleID);
    io.Short(Ext);
    io.End();
}

QString TLanguageItem::RegistryTag() const { return QStringLiteral("LanguageItem"); }

// A language outside a collection, such as the one that a TTranslationItem owns, gets names
// without a number: prefix "P" gives "P_LanguageItem_Name".
void TLanguageItem::SaveToRegistry(const QString &prefix)
{
    TRegistry *reg = OptionsRegistry.get();
    if (!reg)
        return;
    RegWriteString(reg, RegistryValueName(prefix, QStringLiteral("Name")), Name);
    RegWriteString(reg, RegistryValueName(prefix, QStringLiteral("LocaleID")), LocaleID);
    RegWriteString(reg, RegistryValueName(prefix, QStringLiteral("Ext")), Ext);
}

void TLanguageItem::LoadFromRegistry(const QString &prefix)
{
    const TRegistry *reg = OptionsRegistry.get();
    if (!reg)
        return;
    // The three fallbacks belong together and describe one language, but each applies on its own:
    // an Ext missing beside a stored Name of another language still becomes "RUS".
    Name = RegReadString(reg, RegistryValueName(prefix, QStringLiteral("Name")), QStringLiteral("Russian"));
    LocaleID = RegReadString(reg, RegistryValueName(prefix, QStringLiteral("LocaleID")), QStringLiteral("$00000419"));
    Ext = RegReadString(reg, RegistryValueName(prefix, QStringLiteral("Ext")), QStringLiteral("RUS"));
}

// =======================================================================================
// TTranslationItem

TTranslationItem::TTranslationItem(TNorvaneCollection *collection)
    : TNorvaneCollectionItem(collection), Language(std::make_unique<TLanguageItem>())
{
}

TTranslationItem::~TTranslationItem() = default;

void TTranslationItem::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TTranslationItem *>(source);
    if (!s || s == this)
        return;
    if (!Language)
        Language = std::make_unique<TLanguageItem>();
    // If the source has no language, the null is ignored by TLanguageItem::Assign() and this
    // record keeps its own.
    Language->Assign(s->Language.get());
    Strings = s->Strings;
}

bool TTranslationItem::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TTranslationItem *>(other);
    if (!o)
        return false;
    // Without a language here the other record must lack one too. With one,
    // TLanguageItem::IsEqual() itself answers false for a null.
    const bool languagesEqual = Language ? Language->IsEqual(o->Language.get()) : !o->Language;
    return languagesEqual && Strings == o->Strings;
}

// The language's own form (with its end byte), the strings (list of kind 2), the end byte.
void TTranslationItem::StreamFields(TNVStreamIO &io)
{
    if (!Language)
        Language = std::make_unique<TLanguageItem>();
    io.Part(*Language);
    // The list passes through an optional, which the writer always fills, even with an empty list,
    // and which may still be unset after a read.
    std::optional<QStringList> list;
    if (io.Writing())
        list = Strings;
    io.Strings(list, 2);
    // Only a list with entries replaces Strings; an absent or empty one leaves the present strings
    // in place.
    if (io.Reading() && list && !list->isEmpty())
        Strings = *list;
    io.End();
}

// =======================================================================================
// TReportItem

TReportItem::TReportItem(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TReportItem::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TReportItem *>(source);
    if (!s)
        return;
    FileName = s->FileName;
    IsUsed = s->IsUsed;
    AppModeID = s->AppModeID;
}

QString TReportItem::RegistryTag() const { return QStringLiteral("ReportItem"); }

// The value names contain the place in the collection, so a report must be loaded at the index it
// was saved at: index 2 uses names with "ReportItem3".
void TReportItem::SaveToRegistry(const QString &prefix)
{
    TRegistry *reg = OptionsRegistry.get();
    if (!reg)
        return;
    RegWriteString(reg, RegistryValueName(prefix, QStringLiteral("FileName")), FileName);
    RegWriteBool(reg, RegistryValueName(prefix, QStringLiteral("IsUsed")), IsUsed);
    RegWriteInteger(reg, RegistryValueName(prefix, QStringLiteral("AppModeID")), AppModeID);
}

void TReportItem::LoadFromRegistry(const QString &prefix)
{
    const TRegistry *reg = OptionsRegistry.get();
    if (!reg)
        return;
    FileName = RegReadString(reg, RegistryValueName(prefix, QStringLiteral("FileName")), QString());
    // A report without a stored IsUsed counts as used; it takes a stored false to turn it off.
    IsUsed = RegReadBool(reg, RegistryValueName(prefix, QStringLiteral("IsUsed")), true);
    AppModeID = RegReadInteger(reg, RegistryValueName(prefix, QStringLiteral("AppModeID")), 0);
}

} // namespace quorvina
