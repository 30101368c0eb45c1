#pragma once

#include <QLabel>
#include <QPixmap>

namespace hestova {

// The picture behind the main window's ribbon; a double click switches between stretched to fill
// and kept in proportion.
class BackgroundImage : public QLabel {
    Q_OBJECT

public:
    explicit BackgroundImage(QWidget* parent = nullptr);

    bool loadPicture(const QString& path);
    bool stretched() const { return stretched_; }
    void setStretched(bool stretched);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QPixmap picture_;
    bool stretched_ = true;
};

} // namespace hestova
