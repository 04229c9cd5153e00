// Looks at a window as a person would: grabs a strip of it from the X server and tells what it shows.
//
//   e2e_rowfinder WINDOW-ID X Y WIDTH HEIGHT [#RRGGBB]
//       prints the middle y (window pixels) of the one band of the selection colour in the strip and
//       exits 0; exits 1 when the strip shows no band of a row's height
//   e2e_rowfinder --lit ROW-Y WINDOW-ID X Y WIDTH HEIGHT [#RRGGBB]
//       exits 0 when the line ROW-Y of the strip has the selection colour: that row is highlighted,
//       whatever other rows are
//   e2e_rowfinder --blue WINDOW-ID X Y WIDTH HEIGHT
//       exits 0 when the strip shows a picture in blue (a twentieth of it or more is clearly blue)
//   e2e_rowfinder --marked WINDOW-ID X Y WIDTH HEIGHT [#RRGGBB]
//       exits 0 when some of the strip has the selection colour: a selected word in a text, say
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

namespace {

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 20 && std::abs(qGreen(a) - qGreen(b)) <= 20 &&
           std::abs(qBlue(a) - qBlue(b)) <= 20;
}

bool blue(QRgb a)
{
    return qBlue(a) > qRed(a) + 60 && qBlue(a) > 120;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    int litRow = -1;
    bool wantBlue = false;
    bool wantMarked = false;
    if (args.size() > 2 && args.at(1) == QLatin1String("--lit")) {
        litRow = args.at(2).toInt();
        args.remove(1, 2);
    } else if (args.size() > 1 && args.at(1) == QLatin1String("--blue")) {
        wantBlue = true;
        args.remove(1);
    } else if (args.size() > 1 && args.at(1) == QLatin1String("--marked")) {
        wantMarked = true;
        args.remove(1);
    }
    if (args.size() < 6) {
        std::fprintf(stderr,
                     "usage: e2e_rowfinder [--lit ROW-Y | --blue | --marked] WINDOW-ID X Y WIDTH HEIGHT "
                     "[#RRGGBB]\n");
        return 2;
    }
    const WId window = args.at(1).toULongLong(nullptr, 0);
    const QRect strip(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt());
    // Qt's own style paints the selection in this blue.
    const QRgb colour = QColor(args.size() > 6 ? args.at(6) : QStringLiteral("#308cc6")).rgb();

    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(window, strip.x(), strip.y(), strip.width(), strip.height())
                             .toImage();
    if (image.isNull() || image.width() == 0)
        return 1;

    if (wantBlue) {
        qint64 hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                hits += blue(image.pixel(x, y)) ? 1 : 0;
        return hits * 20 >= qint64(image.width()) * image.height() ? 0 : 1;
    }

    if (wantMarked) {
        qint64 hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                hits += near(image.pixel(x, y), colour) ? 1 : 0;
        return hits >= 40 ? 0 : 1; // a few letters' worth
    }

    const auto lit = [&](int y) {
        int hits = 0;
        for (int x = 0; x < image.width(); ++x)
            hits += near(image.pixel(x, y), colour) ? 1 : 0;
        return hits * 2 > image.width();
    };
    if (litRow >= 0) {
        const int y = litRow - strip.y();
        return y >= 0 && y < image.height() && lit(y) ? 0 : 1;
    }

    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (lit(y)) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    const int height = last - first + 1;
    if (first < 0 || height < 10 || height > 40)
        return 1;
    std::printf("%d\n", strip.y() + first + height / 2);
    return 0;
}
