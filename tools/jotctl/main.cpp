/*
 * Runs jotctl. Each command is registered under a name, a usage string and a handler, and
 * collected into one list. main handles --help and --version, rejects command lines that carry a
 * password or key, then runs the first command whose name matches. A UsageError exits with 2 and
 * the usage line, any other std::exception with 1. Handlers use takeOption and takeFlag to consume
 * their arguments and writeOut to print.
 */
#include "Command.h"
#include "app/Global.h" // the version only: a header of constants, no widgets

#include <QCoreApplication>
#include <cstdio>
#include <vector>

namespace {

// The list is built on the first call, so it exists whenever registerCommand is first called, even
// before main.
std::vector<JotCommand>& commands() {
    static std::vector<JotCommand> list;
    return list;
}

// Lists the commands in the order they were registered.
void printUsage(std::FILE* to) {
    std::fputs("usage: jotctl COMMAND [ARGS]\n", to);
    for (const auto& c : commands())
        std::fprintf(to, "  jotctl %s\n", c.usage);
}

} // namespace

// Always returns true.
bool registerCommand(const JotCommand& command) {
    commands().push_back(command);
    return true;
}

// Writes the bytes as they are, with no newline added.
void writeOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
}
void writeOut(const QString& text) {
    writeOut(text.toUtf8());
}

// Handles only the first occurrence of `name`. It removes the name and its value and returns the
// value, even one that starts with "--". For example, ["--iomode", "3", "f"] returns "3" and
// leaves ["f"]. Without the option it returns `fallback`. With the option as the last argument it
// throws a UsageError.
QString takeOption(QStringList& args, const QString& name, const QString& fallback) {
    const int i = args.indexOf(name);
    if (i < 0)
        return fallback;
    if (i + 1 >= args.size())
        throw UsageError(QStringLiteral("option %1 needs a value").arg(name).toStdString());
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

// Removes every copy of the flag and reports whether there was any.
bool takeFlag(QStringList& args, const QString& name) {
    return args.removeAll(name) > 0;
}

int main(int argc, char** argv) {
    // Asked for, help and the version go to standard output; help after a mistake goes
    // to standard error.
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Checked on the raw argv before QCoreApplication exists, and only as the first argument.
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printUsage(stdout);
        return 0;
    }
    if (first == QLatin1String("--version")) {
        std::printf("jotctl %s\n", qPrintable(ProgramVersion));
        return 0;
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // With no command, the usage goes to standard error and the exit code is 2.
    if (args.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    const QString name = args.takeFirst();
    // These refusals run before the command lookup, so they apply to every command and also to
    // unknown names.
    if (refusesPasswordArgument(args)) {
        std::fprintf(stderr,
                     "jotctl: --password is refused: a password on the command line shows in ps and in the "
                     "shell history; use --password-stdin, or leave it out to be asked at the terminal\n");
        return 2;
    }
    if (refusesKeyArgument(args)) {
        std::fprintf(stderr, "jotctl: --key is refused: a key on the command line shows in ps and in the shell "
                             "history; use --key-stdin\n");
        return 2;
    }
    // Linear search; the first registered command with a matching name runs.
    for (const auto& c : commands()) {
        if (name != QLatin1String(c.name))
            continue;
        try {
            return c.run(args);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "jotctl %s: %s\nusage: jotctl %s\n", c.name, e.what(), c.usage);
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "jotctl %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    // Unknown command: exit 2 with the full usage on standard error.
    std::fprintf(stderr, "jotctl: unknown command '%s'\n", name.toLocal8Bit().constData());
    printUsage(stderr);
    return 2;
}
