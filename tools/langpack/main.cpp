// Build step: turns a readable interface-text source into the table file that the
// program embeds as its language resource.

#include "config/Language.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: langpack SOURCE.txt OUTPUT\n", stderr);
        return 2;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "langpack: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    auto table = NewLangTable();
    const QString error = LoadLangSource(QString::fromUtf8(source.readAll()), *table);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(error));
        return 1;
    }
    if (!table->SaveAs(args[2])) {
        std::fprintf(stderr, "langpack: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
