#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("MirendaleRecovery");
  QMainWindow window;
  window.setWindowTitle("Mirendale Recovery");
  window.resize(960, 640);
  window.show();
  return app.exec();
}
