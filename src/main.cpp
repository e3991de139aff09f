#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vedovuvizi"));
    QApplication::setApplicationName(QStringLiteral("Vedovuvizi POS"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vedovuvizi POS"));
    auto* label = new QLabel(QStringLiteral("Vedovuvizi POS"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
