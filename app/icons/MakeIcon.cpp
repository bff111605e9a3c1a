// vantrel-make-icon DIR: draws the program's icon and writes DIR/vantrel.ico, DIR/vantrel.png and
// DIR/vantrel-128.png. The icon is one 32x32 image in 16 colours: the Cyrillic capital letter
// Ye-ru in a serif face, filled dark red with a one-pixel grey outline, on a transparent
// background. Software centres want 64 pixels or more, so the 128x128 file is the same picture
// with each pixel four times as wide and high. The generated files are committed; run this again
// only to change the picture.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int Size = 32;
const QRgb Transparent = qRgba(0, 0, 0, 0);
const QRgb DarkRed = qRgb(128, 0, 0);
const QRgb Grey = qRgb(128, 128, 128);

// The standard 16-colour palette; dark red is entry 1, grey entry 8.
constexpr std::array<QRgb, 16> Palette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFF808080,
    0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

QImage Draw() {
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Transparent);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(25);
    font.setBold(true);
    QPainterPath letter;
    letter.addText(0, 0, font, QString(QChar(0x042B)));
    const QRectF bounds = letter.boundingRect();
    letter.translate(QPointF(Size, Size) / 2 - bounds.center());

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A 2-pixel stroke under the fill leaves its outer pixel as the outline.
    painter.strokePath(letter, QPen(QColor(Grey), 2));
    painter.fillPath(letter, QColor(DarkRed));
    return image;
}

int PaletteIndex(QRgb colour) {
    for (std::size_t i = 0; i < Palette.size(); ++i)
        if (Palette[i] == (colour | 0xFF000000))
            return static_cast<int>(i);
    return -1;
}

void Put16(QByteArray& out, unsigned value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(QByteArray& out, unsigned value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A 4-bit icon: directory, bitmap header (twice the height, for the mask), palette, colour rows
// bottom-up, then the 1-bit transparency mask bottom-up.
QByteArray Ico(const QImage& image) {
    constexpr unsigned ColourBytes = Size * Size / 2, MaskBytes = Size * Size / 8;
    constexpr unsigned ImageBytes = 40 + 16 * 4 + ColourBytes + MaskBytes;
    QByteArray out;
    Put16(out, 0), Put16(out, 1), Put16(out, 1);
    out.append(char(Size)), out.append(char(Size)), out.append(char(16)), out.append(char(0));
    Put16(out, 1), Put16(out, 4), Put32(out, ImageBytes), Put32(out, 22);
    Put32(out, 40), Put32(out, Size), Put32(out, Size * 2), Put16(out, 1), Put16(out, 4);
    Put32(out, 0), Put32(out, ColourBytes + MaskBytes), Put32(out, 0), Put32(out, 0);
    Put32(out, 16), Put32(out, 0);
    for (QRgb colour : Palette) {
        out.append(char(qBlue(colour))), out.append(char(qGreen(colour)));
        out.append(char(qRed(colour))), out.append(char(0));
    }
    for (int y = Size - 1; y >= 0; --y)
        for (int x = 0; x < Size; x += 2) {
            const auto index = [&](int px) {
                const QRgb pixel = image.pixel(px, y);
                return qAlpha(pixel) == 0 ? 0 : PaletteIndex(pixel);
            };
            out.append(char(index(x) << 4 | index(x + 1)));
        }
    for (int y = Size - 1; y >= 0; --y)
        for (int x = 0; x < Size; x += 8) {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                bits |= (qAlpha(image.pixel(x + bit, y)) == 0 ? 1 : 0) << (7 - bit);
            out.append(char(bits));
        }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vantrel-make-icon DIR\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QImage image = Draw();
    QFile ico(dir + QStringLiteral("/vantrel.ico"));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(Ico(image)) < 0 ||
        !image.save(dir + QStringLiteral("/vantrel.png")) ||
        !image.scaled(Size * 4, Size * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
             .save(dir + QStringLiteral("/vantrel-128.png"))) {
        std::fputs("vantrel-make-icon: cannot write the icon files\n", stderr);
        return 1;
    }
    return 0;
}
