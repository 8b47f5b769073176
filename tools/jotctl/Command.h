#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// A command group of jotctl ("hash", "table", "archive", "notes" ...). `run` gets
// the arguments after the group name and returns the exit code; it throws
// UsageError for bad arguments. Output is UTF-8 on stdout, one-line errors on stderr.
struct JotCommand {
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Registers a command group at start-up; see JOT_COMMAND.
bool registerCommand(const JotCommand& command);

#define JOT_COMMAND_CONCAT2(a, b) a##b
#define JOT_COMMAND_CONCAT(a, b) JOT_COMMAND_CONCAT2(a, b)
#define JOT_COMMAND(name, usage, fn)                                                                  \
    static const bool JOT_COMMAND_CONCAT(jotCommandRegistered_, __LINE__) = registerCommand({name, usage, fn})

// Small helpers shared by the command groups.
void writeOut(const QString& text);  // UTF-8 to stdout, no newline added
void writeOut(const QByteArray& bytes);
// Takes "--name value" from args (removing both); returns `fallback` when absent.
// Throws UsageError when the option is the last argument.
QString takeOption(QStringList& args, const QString& name, const QString& fallback = QString());
bool takeFlag(QStringList& args, const QString& name);

// Passwords never come on the command line, where every user sees them (ps) and the
// shell history keeps them: --password-stdin reads one line from standard input;
// without it jotctl asks at the terminal, without echo.
struct PasswordSource {
    bool fromStdin = false;
};
// True when `args` carry --password; main refuses them before any command runs.
bool refusesPasswordArgument(const QStringList& args);
// Takes --password-stdin from args.
PasswordSource takePasswordSource(QStringList& args);
// The password: the line from standard input, or typed at the terminal after
// `prompt` (on stderr). Null when there is neither --password-stdin nor a terminal
// to ask at; throws when --password-stdin finds no line.
QString readPassword(const PasswordSource& source, const char* prompt = "Jotfolio password: ");

// Keys are secrets like passwords: --key K is refused as --password is, and
// --key-stdin reads the key as one line of standard input (before a password that
// --password-stdin reads after it).
bool refusesKeyArgument(const QStringList& args);
// With --key-stdin (taken from args): the first line of standard input, throwing
// when there is none; without it: `fallback`.
QString takeKey(QStringList& args, const QString& fallback = QString());
