#include "KeyboardPicture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The picture is drawn this many times larger and scaled down, which gives
// the soft edges of a photograph.
constexpr int Oversample = 3;
constexpr double KeyPitch = 54.0 * Oversample; // one key unit, in drawing pixels
constexpr double KeyGap = 6.0 * Oversample;

struct Key {
    const char* legend;
    double width; // in key units
};

using Row = std::vector<Key>;

// A stretch of a common keyboard, more than the frame shows; each row starts
// at its usual offset in key units.
const std::vector<std::pair<double, Row>>& Rows()
{
    static const std::vector<std::pair<double, Row>> rows = {
        {0.0, {{"Esc", 1}, {"F1", 1}, {"F2", 1}, {"F3", 1}, {"F4", 1}, {"F5", 1}, {"F6", 1}, {"F7", 1}}},
        {0.0, {{"~", 1}, {"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}, {"6", 1}, {"7", 1}, {"8", 1}}},
        {0.0, {{"Tab", 1.5}, {"Q", 1}, {"W", 1}, {"E", 1}, {"R", 1}, {"T", 1}, {"Y", 1}, {"U", 1}}},
        {0.0, {{"Caps Lock", 1.75}, {"A", 1}, {"S", 1}, {"D", 1}, {"F", 1}, {"G", 1}, {"H", 1}, {"J", 1}}},
        {0.0, {{"Shift", 2.25}, {"Z", 1}, {"X", 1}, {"C", 1}, {"V", 1}, {"B", 1}, {"N", 1}}},
        {0.0, {{"Ctrl", 1.25}, {"", 1.25}, {"Alt", 1.25}, {"", 6.25}}},
    };
    return rows;
}

void DrawKeyShadow(QPainter& painter, const QRectF& cap)
{
    for (int step = 4; step >= 1; --step) {
        const double spread = step * 2.5 * Oversample;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 28));
        painter.drawRoundedRect(cap.adjusted(-spread / 2, spread / 3, spread / 2, spread), 12.0 * Oversample,
                                12.0 * Oversample);
    }
}

// The sides of the cap: lit from the upper left, the far corner in shade.
void DrawKeySkirt(QPainter& painter, const QRectF& cap)
{
    QLinearGradient skirt(cap.topLeft(), cap.bottomRight());
    skirt.setColorAt(0.0, QColor(70, 72, 79));
    skirt.setColorAt(0.45, QColor(38, 39, 44));
    skirt.setColorAt(1.0, QColor(14, 14, 17));
    painter.setPen(QPen(QColor(8, 8, 10), 1.0 * Oversample));
    painter.setBrush(skirt);
    painter.drawRoundedRect(cap, 7.0 * Oversample, 7.0 * Oversample);
}

// The slightly dished top, seen a little from the front, so more of the
// front skirt shows than of the back one.
QRectF DrawKeyTop(QPainter& painter, const QRectF& cap)
{
    const QRectF top = cap.adjusted(6.0 * Oversample, 3.0 * Oversample, -6.0 * Oversample, -10.0 * Oversample);
    QRadialGradient dish(top.center() + QPointF(-top.width() * 0.2, -top.height() * 0.3), top.width() * 0.9);
    dish.setColorAt(0.0, QColor(55, 56, 62));
    dish.setColorAt(1.0, QColor(27, 27, 31));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dish);
    painter.drawRoundedRect(top, 5.0 * Oversample, 5.0 * Oversample);

    // A thin reflection along the top edge of the dish.
    painter.setPen(QPen(QColor(150, 152, 162, 110), 1.2 * Oversample));
    painter.setBrush(Qt::NoBrush);
    const double inset = 4.0 * Oversample;
    painter.drawLine(QPointF(top.left() + inset, top.top() + 1.0 * Oversample),
                     QPointF(top.right() - inset, top.top() + 1.0 * Oversample));
    return top;
}

void DrawLegend(QPainter& painter, const QRectF& top, const char* legend)
{
    if (*legend == '\0')
        return;
    const bool word = std::char_traits<char>::length(legend) > 2;
    QFont font("DejaVu Sans");
    font.setPixelSize((word ? 9 : 13) * Oversample);
    painter.setFont(font);
    painter.setPen(QColor(168, 170, 176));
    const QRectF area = top.adjusted(5.0 * Oversample, 3.0 * Oversample, -4.0 * Oversample, -3.0 * Oversample);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(legend));
}

void DrawKeys(QPainter& painter)
{
    double y = 0;
    for (const auto& [offset, row] : Rows()) {
        double x = offset * KeyPitch;
        for (const Key& key : row) {
            const QRectF cap(x + KeyGap / 2, y + KeyGap / 2, key.width * KeyPitch - KeyGap, KeyPitch - KeyGap);
            DrawKeyShadow(painter, cap);
            DrawKeySkirt(painter, cap);
            DrawLegend(painter, DrawKeyTop(painter, cap), key.legend);
            x += key.width * KeyPitch;
        }
        y += KeyPitch;
    }
}

// The keyboard lies at a slight angle, as a hand-held shot would have it.
QImage RenderKeys(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(6, 6, 8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(-1.2 * KeyPitch, -0.55 * KeyPitch);
    painter.rotate(-8.0);
    DrawKeys(painter);
    return image;
}

// Shallow focus: the far (upper) part of the frame is out of focus.
void BlurFarSide(QImage& image)
{
    QImage blurred = image.scaled(image.width() / 6, image.height() / 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter mask(&blurred);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, 0, image.height());
        fade.setColorAt(0.0, QColor(0, 0, 0, 230));
        fade.setColorAt(0.45, QColor(0, 0, 0, 0));
        mask.fillRect(blurred.rect(), fade);
    }
    QPainter painter(&image);
    painter.drawImage(0, 0, blurred);
}

// Light falls on the middle of the frame and dies away towards its edges.
void DarkenEdges(QImage& image)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    QRadialGradient light(image.width() * 0.58, image.height() * 0.42, image.width() * 0.75);
    light.setColorAt(0.0, QColor(255, 255, 255));
    light.setColorAt(0.55, QColor(178, 184, 198));
    light.setColorAt(1.0, QColor(70, 72, 84));
    painter.fillRect(image.rect(), light);
}

void AddGrain(QImage& image)
{
    std::mt19937 random(20260415);
    std::normal_distribution<double> grain(0.0, 3.2);
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = static_cast<int>(grain(random));
            auto shift = [noise](int channel) { return std::clamp(channel + noise, 0, 255); };
            pixels[x] = qRgb(shift(qRed(pixels[x])), shift(qGreen(pixels[x])), shift(qBlue(pixels[x])));
        }
    }
}

} // namespace

QImage RenderKeyboardPicture(int width, int height)
{
    QImage large = RenderKeys(width * Oversample, height * Oversample);
    BlurFarSide(large);
    QImage picture = large.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    DarkenEdges(picture);
    AddGrain(picture);
    return picture;
}
