// quorvina-testfile: turns a readable JSON description of a test into a ".test" file and
// a ".test" file back into JSON.
//
//   quorvina-testfile build DESCRIPTION.json OUT.test
//   quorvina-testfile dump FILE.test
//
// Exit codes: 0 done, 1 failed (the reason on standard error), 2 wrong command line.
// The JSON form is described in QVTestJson.h.

#include "testmodel/QVTestJson.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace quorvina;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

void Err(const QString &text) { std::fputs(qUtf8Printable(QStringLiteral("quorvina-testfile: ") + text + QLatin1Char('\n')), stderr); }

// Returns the code instead of exiting, so main can end with "return Usage(...)". The text goes to
// standard error and so never mixes with a dump redirected from standard output. An empty problem
// prints the help alone, still with code 2.
int Usage(const QString &problem)
{
    if (!problem.isEmpty())
        Err(problem);
    std::fputs(qUtf8Printable(QStringLiteral(
                   "Использование:\n"
                   "  quorvina-testfile build ОПИСАНИЕ.json ТЕСТ.test\n"
                   "      собирает файл теста (и его каталог .files с медиафайлами) по описанию в JSON;\n"
                   "      имена медиафайлов в описании отсчитываются от каталога описания,\n"
                   "      медиафайлы берутся только из него.\n"
                   "  quorvina-testfile dump ТЕСТ.test\n"
                   "      выводит описание теста в JSON на стандартный вывод; сохраненное рядом\n"
                   "      с тестом, оно собирается снова в тот же тест.\n")),
               stderr);
    return ExitUsage;
}

int Finish(const TTestJsonJob &job)
{
    // Warnings come before the Ok check, so a failed job shows them too; they don't change the
    // exit code.
    for (const QString &warning : job.Warnings)
        Err(QStringLiteral("предупреждение: ") + warning);
    if (!job.Ok) {
        Err(QStringLiteral("ошибка: ") + job.Error);
        return ExitFailed;
    }
    // Written by length, so the bytes go out as they are, with no newline added and no stop at a
    // zero byte.
    if (!job.Output.isEmpty())
        std::fwrite(job.Output.constData(), 1, size_t(job.Output.size()), stdout);
    return ExitOk;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Drops the program name, leaving the command at index 0.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage(QString());
    const QString command = args.first();
    if (command == QLatin1String("build")) {
        // The count includes the command: "build in.json out.test" gives 3. Extra arguments are
        // refused as well as missing ones.
        if (args.size() != 3)
            return Usage(QStringLiteral("команде build нужны два аргумента: описание и файл теста"));
        return Finish(BuildTestFile(args.at(1), args.at(2)));
    }
    if (command == QLatin1String("dump")) {
        if (args.size() != 2)
            return Usage(QStringLiteral("команде dump нужен один аргумент: файл теста"));
        return Finish(DumpTestFile(args.at(1)));
    }
    // The comparison is case-sensitive, so "Build" ends here too.
    return Usage(QStringLiteral("неизвестная команда «%1»").arg(command));
}
