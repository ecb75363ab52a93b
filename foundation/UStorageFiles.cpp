#include "UStorageFiles.h"

#include "NVClock.h"
#include "NVErrors.h"
#include "NVStream.h"
#include "QVDef.h"
#include "QVTypes.h"
#include "UCommonDefs.h"
#include "UCommonFuncs.h"
#include "UiHooks.h"

#include <QFileInfo>

#include <memory>

namespace quorvina {

namespace {


// Opens one of the three files for reading and reads up to the end of the section header.
// Nothing (no stream) for a missing file or a foreign signature.
std::unique_ptr<TNVFileStream> OpenOwnFile(const QString &path, const QString &signature)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    auto stream = std::make_unique<TNVFileStream>(path, TOpenMode::OpenRead);
    stream->FileName = path;
    stream->Seek(0);
    const QByteArray expected = signature.toLatin1();
    if (stream->ReadFixedStringBytes(int(expected.size())) != expected)
        return nullptr;
    stream->ReadInteger(); // the format number: any value is read the same way
    stream->BeginReadSection(smXorMaskB);
    // The header is written for information only.
    stream->ReadDateTime();
    stream->ReadShortStringBytes(); // installation id
    stream->ReadShortStringBytes(); // product member id
    stream->ReadByte();
    return stream;
}

// Ends the progress of a save on every way out.
class TProgressScope {
public:
    TProgressScope(const QString &caption, int maximum) { UiHooks().ProgressBegin(caption, maximum); }
    ~TProgressScope() { UiHooks().ProgressEnd(); }
    TProgressScope(const TProgressScope &) = delete;
    TProgressScope &operator=(const TProgressScope &) = delete;
};

} // namespace

QString StorageDescriptorPath() { return AppFolder + StorageDescriptorName; }
QString WebCentersListPath() { return AppFolder + WebCentersListName; }

QString CenterPasswordsLostMessage()
{
    return QStringLiteral("Сохраненные пароли центров тестирования не удалось прочитать: ключ защиты паролей "
                          "этого пользователя недоступен или изменен.\rПароли центров сброшены, введите их "
                          "заново в настройках программы.");
}

bool ReadStorageDescriptor(std::uint8_t &storageMode, std::uint8_t &databaseKind, QString &connectionString)
{
    TWaitCursor wait;
    const std::unique_ptr<TNVFileStream> stream = OpenOwnFile(StorageDescriptorPath(), StorageDescriptorSignature);
    if (!stream)
        return false;
    const auto mode = std::uint8_t(stream->ReadInteger() & 0xFF);
    const auto kind = std::uint8_t(stream->ReadInteger() & 0xFF);
    QString connection = TrimBlanks(stream->ReadLongString());
    stream->ReadByte(); // end of the record
    stream->EndReadSection();
    if (connection.isEmpty())
        connection = DefaultConnectionString;
    storageMode = mode;
    databaseKind = kind;
    connectionString = connection;
    return true;
}

bool LoadWebCentersList()
{
    bool passwordsLost = false;
    {
        TWaitCursor wait;
        const std::unique_ptr<TNVFileStream> stream = OpenOwnFile(WebCentersListPath(), WebCentersListSignature);
        if (!stream)
            return false;
        const std::int32_t count = stream->ReadInteger();
        if (count > stream->BytesLeft()) // every centre takes more than one byte
            throw EFileFormatError();
        // Read aside, so a damaged list leaves WebCenters as it was.
        TNVCollection<TServerConn> loaded;
        for (std::int32_t i = 0; i < count; ++i)
            loaded.Add()->LoadFromStream(stream.get(), &passwordsLost);
        stream->ReadByte(); // end of the list
        stream->EndReadSection();
        WebCenters.Assign(loaded);
    }
    if (passwordsLost)
        ShowWarning(CenterPasswordsLostMessage());
    return true;
}

bool SaveWebCentersList()
{
    TWaitCursor wait;
    TProgressScope progress(QStringLiteral("Сохранение данных приложения..."), WebCenters.Count());
    const QString path = WebCentersListPath();
    if (!BackupBeforeWrite(path))
        return false;

    TNVFileStream stream(path, TOpenMode::Create);
    stream.FileName = path;
    stream.WriteString(WebCentersListSignature, 3);
    stream.WriteInteger(kFileFormatNumber);
    stream.BeginSection();
    stream.WriteDateTime(Clock().Now());
    stream.WriteString(InstallationId, 1);
    stream.WriteString(ProductMemberId, 1);
    stream.WriteByte(0);
    stream.WriteInteger(WebCenters.Count());
    for (int i = 0; i < WebCenters.Count(); ++i) {
        WebCenters.Items(i)->SaveToStream(&stream, TCenterPasswordForm::Protected);
        UiHooks().ProgressStep();
    }
    stream.WriteByte(0);
    stream.EndSection(smXorMaskB);
    stream.Commit();
    return true;
}

bool ImportDistantCenter(const QString &fileName, TServerConn *center)
{
    if (!center)
        return false;
    // Read into a copy of the object: fields of blocks an older file lacks keep the
    // object's values, and a refused centre leaves the object as it was.
    TServerConn read;
    read.Assign(center);
    bool passwordsLost = false;
    {
        TWaitCursor wait;
        const std::unique_ptr<TNVFileStream> stream = OpenOwnFile(fileName, DistantCenterSignature);
        if (!stream)
            return false;
        stream->ReadInteger(); // the count: one centre follows
        read.LoadFromStream(stream.get(), &passwordsLost);
        stream->ReadByte(); // end
        stream->EndReadSection();
    }
    QString message;
    if (!CenterPasswordsFit(read, &message)) {
        ShowWarning(QStringLiteral("Центр тестирования из файла %1 не импортирован.\r").arg(fileName) + message);
        return false;
    }
    center->Assign(&read);
    if (passwordsLost)
        ShowWarning(CenterPasswordsLostMessage());
    return true;
}

} // namespace quorvina
