/*
 * Loads and saves the list of testing centres and imports single centres from their own files.
 * Both loaders read into a temporary object and copy it to the live one only after the closing
 * section has been read, so an exception on the way changes nothing. Lost passwords are collected
 * in one flag and reported once at the end. Saving makes a backup, writes the new file and commits
 * it last.
 */
#include "testmodel/QVCenterFiles.h"

#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/NVTestPoints.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "foundation/UStorageFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVTypes.h"

#include <memory>

namespace quorvina {

QString WebCentersListPath() { return AppFolder + WebCentersListName; }

QString CenterPasswordsLostMessage()
{
    return QStringLiteral("Сохраненные пароли центров тестирования не удалось прочитать: ключ защиты паролей "
                          "этого пользователя недоступен или изменен.\rПароли центров сброшены, введите их "
                          "заново в настройках программы.");
}

bool LoadWebCentersList()
{
    bool passwordsLost = false;
    {
        // The inner block ends the wait cursor and closes the stream before the warning is shown.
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
    // The backup must come before the new stream is created; if it fails, the function leaves
    // without having opened anything for writing.
    if (!BackupBeforeWrite(path))
        return false;

    TNVFileStream stream(path, TOpenMode::Create);
    stream.FileName = path;
    BeginOwnFile(stream, WebCentersListSignature);
    stream.WriteInteger(WebCenters.Count());
    for (int i = 0; i < WebCenters.Count(); ++i) {
        WebCenters.Items(i)->SaveToStream(&stream, TCenterPasswordForm::Protected);
        UiHooks().ProgressStep();
    }
    // This closing byte is the one LoadWebCentersList reads after the last centre, so the two must
    // change together.
    stream.WriteByte(0);
    stream.EndSection(smXorMaskB);
    TestPoint("centers-before-replace");
    // The new list takes the old file's place only here; an exception in any earlier step never
    // reaches this call.
    stream.Commit();
    TestPoint("centers-after-replace");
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
        // The value is dropped, but the read is needed to move the stream to the centre's data.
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
    // Lost passwords do not refuse the import: the centre is taken over first and the warning
    // follows.
    center->Assign(&read);
    if (passwordsLost)
        ShowWarning(CenterPasswordsLostMessage());
    return true;
}

} // namespace quorvina
