#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(550, 630);
    window.setWindowTitle(QStringLiteral("Jotfolio"));
    window.show();
    return app.exec();
}
