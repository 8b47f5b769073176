// hash, prepare-key, encrypt-text, decrypt-text, encrypt-stream, decrypt-stream.

#include "Command.h"
#include "crypto/CrypUtils.h"
#include "util/AtomicFile.h"

#include <QFile>
#include <stdexcept>

namespace {

// Takes the required option `name` and returns its value as a number from 0 to `last`. A missing
// or empty value, text such as "x", or a number out of range (for example 9 with a `last` of 8)
// throws UsageError.
int choiceOption(QStringList& args, const QString& name, int last) {
    const QString text = takeOption(args, name);
    if (text.isEmpty())
        throw UsageError(QStringLiteral("%1 is required").arg(name).toStdString());
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > last)
        throw UsageError(QStringLiteral("%1 must be 0 to %2").arg(name).arg(last).toStdString());
    return value;
}

// Returns the single remaining argument; no argument, or two or more, gives a UsageError that
// names what was expected.
QString onlyArgument(const QStringList& args, const char* what) {
    if (args.size() != 1)
        throw UsageError(std::string("expected one ") + what);
    return args.first();
}

// Reads the whole file into memory; a failure to open and a read error after readAll both throw
// with Qt's error text.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return data;
}

// Throws the error text that WriteFileAtomic reports when it fails.
void writeFile(const QString& path, const QByteArray& data) {
    QString error;
    if (!WriteFileAtomic(path, data, &error))
        throw std::runtime_error(error.toStdString());
}

int hashCommand(const QStringList& arguments) {
    QStringList args = arguments;
    const int hash = choiceOption(args, "--hash", 4);
    // Checked before takeOption removes the option, so that "--text" with an empty value still
    // counts as text given.
    const bool hasText = args.contains("--text");
    const QString text = takeOption(args, "--text");
    const QString file = takeOption(args, "--file");
    // Exactly one of --text and --file is allowed, and nothing may be left over: both, neither, or
    // a stray argument give the usage error.
    if (hasText == !file.isEmpty() || !args.isEmpty())
        throw UsageError("give either --text or --file");
    if (hasText) {
        writeOut(HashToHex(text, hash) + '\n');
        return 0;
    }
    // The file's digest is printed as upper-case hexadecimal, one line.
    writeOut(CreateHash(hash)->digest(readFile(file)).toHex().toUpper() + '\n');
    return 0;
}

int prepareKeyCommand(const QStringList& args) {
    writeOut(PrepareKey(onlyArgument(args, "key")) + '\n');
    return 0;
}

int encryptTextCommand(const QStringList& arguments) {
    QStringList args = arguments;
    // takeKey runs first, so --key-stdin is removed before the options and the lone text are read.
    const QString key = takeKey(args);
    const int cipher = choiceOption(args, "--cipher", 8);
    const int hash = choiceOption(args, "--hash", 4);
    const QString text = onlyArgument(args, "text");
    const QString out = EncryptText(text, key, cipher, hash);
    // An empty result counts as a failure only for non-empty input, because empty text gives empty
    // output.
    if (out.isEmpty() && !text.isEmpty())
        throw std::runtime_error("cannot encipher the text");
    writeOut(out + '\n');
    return 0;
}

int decryptTextCommand(const QStringList& arguments) {
    QStringList args = arguments;
    const QString key = takeKey(args);
    const QString text = onlyArgument(args, "protected string");
    const QString out = DecryptText(text, key);
    // Same rule as for enciphering: an empty input may give an empty output.
    if (out.isEmpty() && !text.isEmpty())
        throw std::runtime_error("not a protected string");
    writeOut(out + '\n');
    return 0;
}

QStringList twoFiles(const QStringList& args) {
    if (args.size() != 2)
        throw UsageError("expected IN and OUT");
    return args;
}

// An empty input gives an empty output file, as protected text files do.
int encryptStreamCommand(const QStringList& arguments) {
    QStringList args = arguments;
    const QString key = takeKey(args);
    const int cipher = choiceOption(args, "--cipher", 8);
    const int hash = choiceOption(args, "--hash", 4);
    const QStringList files = twoFiles(args);
    // The whole input file is held in memory while it is enciphered.
    const QByteArray plain = readFile(files[0]);
    const QByteArray out = EncryptToBytes(plain, key, cipher, hash);
    if (out.isEmpty() && !plain.isEmpty())
        throw std::runtime_error("cannot encipher the file");
    writeFile(files[1], out);
    return 0;
}

int decryptStreamCommand(const QStringList& arguments) {
    QStringList args = arguments;
    const QString key = takeKey(args);
    const QStringList files = twoFiles(args);
    const QByteArray data = readFile(files[0]);
    // The key comes first here, while EncryptToBytes takes the data first.
    const QByteArray plain = DecryptFromBytes(key, data);
    if (plain.isEmpty() && !data.isEmpty())
        throw std::runtime_error("not a protected stream");
    // The output is written only after the whole input was deciphered, so a failure leaves any
    // existing OUT untouched.
    writeFile(files[1], plain);
    return 0;
}

} // namespace

JOT_COMMAND("hash", "hash --hash N (--text T | --file F)", hashCommand);
JOT_COMMAND("prepare-key", "prepare-key KEY", prepareKeyCommand);
JOT_COMMAND("encrypt-text", "encrypt-text [--key-stdin] --cipher C --hash H TEXT", encryptTextCommand);
JOT_COMMAND("decrypt-text", "decrypt-text [--key-stdin] TEXT", decryptTextCommand);
JOT_COMMAND("encrypt-stream", "encrypt-stream [--key-stdin] --cipher C --hash H IN OUT", encryptStreamCommand);
JOT_COMMAND("decrypt-stream", "decrypt-stream [--key-stdin] IN OUT", decryptStreamCommand);
