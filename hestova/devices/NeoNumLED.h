// Seven-segment display of the live weighbridge reading (TNeoNumLED).
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>

namespace hestova {

class TNeoNumLED : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int OffsetX READ OffsetX WRITE setOffsetX)
    Q_PROPERTY(int OffsetY READ OffsetY WRITE setOffsetY)
    Q_PROPERTY(int WordWidth READ WordWidth WRITE setWordWidth)
    Q_PROPERTY(int WordHeight READ WordHeight WRITE setWordHeight)
    Q_PROPERTY(int Thick READ Thick WRITE setThick)
    Q_PROPERTY(int Space READ Space WRITE setSpace)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QColor BGColor READ BGColor WRITE setBGColor)
    Q_PROPERTY(QColor LightColor READ LightColor WRITE setLightColor)
    Q_PROPERTY(QColor DarkColor READ DarkColor WRITE setDarkColor)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)

public:
    // Segments 0 top, 1 upper right, 2 lower right, 3 bottom, 4 lower left, 5 upper left, 6 middle;
    // six points each.
    using Segments = std::array<std::array<QPoint, 6>, 7>;

    explicit TNeoNumLED(QWidget* parent = nullptr);

    int OffsetX() const { return offsetX_; }
    int OffsetY() const { return offsetY_; }
    int WordWidth() const { return wordWidth_; }
    int WordHeight() const { return wordHeight_; }
    int Thick() const { return thick_; }
    int Space() const { return space_; }
    const QString& Text() const { return text_; }
    QColor BGColor() const { return bgColor_; }
    QColor LightColor() const { return lightColor_; }
    QColor DarkColor() const { return darkColor_; }
    bool AutoSize() const { return autoSize_; }

    // Refused values leave the property unchanged.
    void setOffsetX(int value);
    void setOffsetY(int value);
    void setWordWidth(int value);
    void setWordHeight(int value);
    void setThick(int value);
    void setSpace(int value);
    void setText(const QString& value);
    void setBGColor(const QColor& value);
    void setLightColor(const QColor& value);
    void setDarkColor(const QColor& value);
    void setAutoSize(bool value);

    // The outline of the seven segments of the cell with origin (x, y).
    static Segments segmentPoints(int x, int y, int w, int h, int t);
    // The lit segments of a character, in drawing order ("" for none).
    static const char* litSegments(QChar c);
    // The size that AutoSize gives for `characters` cells.
    QSize autoSizeFor(int characters) const;
    // The size of the cells of Text; with AutoSize the size policy is fixed, so layouts keep it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void changed(); // applies AutoSize and repaints
    void applyAutoSize();

    int offsetX_ = 4;
    int offsetY_ = 4;
    int wordWidth_ = 17;
    int wordHeight_ = 29;
    int thick_ = 3;
    int space_ = 4;
    QString text_ = QStringLiteral("00");
    QColor bgColor_{0x4A, 0x42, 0x4A};
    QColor lightColor_{0xF7, 0xFF, 0x00};
    QColor darkColor_{0x63, 0x63, 0x63};
    bool autoSize_ = true;
};

} // namespace hestova
