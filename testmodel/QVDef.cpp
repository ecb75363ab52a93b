/*
 * Defines the names, caption tables, test caches and centre list that the test model shares.
 * InitQVDef puts the changeable ones into their starting state and DoneQVDef empties them again,
 * while the constant tables are never touched. The two lookup functions check the range, so an
 * unknown code gives an empty caption.
 */
#include "testmodel/QVDef.h"

#include "foundation/UCommonDefs.h"

namespace quorvina {

QStringList TestTIDCache;
QStringList TestNameCache;
QStringList TestFileCache;
QStringList TestTypeCache;

TNVCollection<TServerConn> WebCenters;

const QString TestsTableName = QStringLiteral("Tests");
const QString SessionsTableName = QStringLiteral("Sessions");
const QString DataUnitsTableName = QStringLiteral("DataUnits");
const QString OutcomesTableName = QStringLiteral("Outcomes");
const QString ScoreSystemTableName = QStringLiteral("ScoreSystem");
const QString TestsFolderName = QStringLiteral("Data/Tests");

QString HelpFilePath;

// Kinds 3 and 4 share one caption on purpose of display, so a caption cannot be turned back into a
// kind.
const std::array<QString, 7> TestKindNames = {
    QString(),
    QStringLiteral("Психологический тест"),
    QStringLiteral("Многофакторный психологический опросник"),
    QStringLiteral("Тест знаний"),
    QStringLiteral("Тест знаний"),
    QStringLiteral("Анкетный тест"),
    QStringLiteral("Социометрический тест"),
};

const std::array<QString, 4> AnswerStateNames = {
    QStringLiteral("Ответ не определен"),
    QStringLiteral("Отказ от определения ответа"),
    QStringLiteral("Правильный ответ"),
    QStringLiteral("Неправильный ответ"),
};

const std::array<QString, 5> AnswerScaleCaptions = {
    QStringLiteral("Да"), QStringLiteral("Скорее да, чем нет"), QStringLiteral("Не знаю"),
    QStringLiteral("Скорее нет, чем да"), QStringLiteral("Нет"),
};

const std::array<QString, 4> ReportTemplateNames = {
    QStringLiteral("Результаты тестирования - Детализированный отчет 1.frf"),
    QStringLiteral("Test Blank Form 1.frf"),
    QStringLiteral("Результаты тестирования - Совокупная характеристика 1.frf"),
    QStringLiteral("Анализ ответов - Детализированный отчет 1.frf"),
};

QString TestKindName(std::uint8_t kind)
{
    // The mask drops the top bit: 0x83 gives index 3, the same caption as 0x03, and 0x87 gives 7,
    // which is past the table and yields an empty string.
    const std::size_t index = kind & 0x7F;
    return index < TestKindNames.size() ? TestKindNames[index] : QString();
}

QString AnswerStateName(std::uint8_t state)
{
    return state < AnswerStateNames.size() ? AnswerStateNames[state] : QString();
}

void InitQVDef(const QStringList &arguments)
{
    TestTIDCache.clear();
    TestNameCache.clear();
    TestFileCache.clear();
    TestTypeCache.clear();
    ActionGroupCount = 10;
    WebCenters.Clear();
    // HelpFolder is the constant "Help" of the defaults module.
    AppFolder = ComputeAppFolder(arguments);
    // AppFolder must be computed before this line, since the help path is built from its current
    // value.
    HelpFilePath = AppFolder + HelpFolder + QLatin1Char('/') + HelpFileBareName;
}

// AppFolder and ActionGroupCount keep their values; a later InitQVDef sets both again.
void DoneQVDef()
{
    TestTIDCache.clear();
    TestNameCache.clear();
    TestFileCache.clear();
    TestTypeCache.clear();
    WebCenters.Clear();
    HelpFilePath.clear();
}

} // namespace quorvina
