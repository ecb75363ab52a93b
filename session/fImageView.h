#pragma once
// The shared picture viewer: a non-modal tool window that stays on top and shows one
// picture in one of three fit modes, or a test's splash picture borderless and centred.
//
// One instance for the run: CreateImageView makes it (the main window, when first
// shown), FreeImageView frees it at shutdown; closing only hides it. The show routines
// take a local path; a name the resolver refused comes as empty and counts as missing.

#include "session/UImageViewPresenter.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

namespace Ui {
class TformImageView;
}
class QLabel;

namespace quorvina {

class TformImageView final : public QWidget, public IImageViewWindow {
    Q_OBJECT
public:
    explicit TformImageView(QWidget *parent = nullptr);
    ~TformImageView() override;

    TImageViewPresenter &Presenter() { return presenter_; }
    QLabel *Image1() const;
    // The picture as read (not scaled).
    const QPixmap &Picture() const { return picture_; }

    // IImageViewWindow
    bool IsShown() const override;
    void ShowWindow() override;
    void CloseWindow() override;
    void BringToFront() override;
    void SetCaption(const QString &caption) override;
    void SetSplashFrame(bool splash) override;
    void CentreOnScreen() override;
    QSize ScreenSize() const override;
    QRect WindowGeometry() const override;
    void MoveWindow(const QPoint &topLeft) override;
    void ResizeWindow(const QSize &size) override;
    void KeepOnScreen() override;
    void SetPictureFit(std::uint8_t fitMode) override;
    bool LoadPicture(const QString &fileName, QSize &size, QString &error) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ShowPicture();
    void SizeToPicture();

    std::unique_ptr<Ui::TformImageView> ui_;
    TImageViewPresenter presenter_;
    QPixmap picture_;
    std::uint8_t fit_ = kFitStretched;
    bool splash_ = false;
};

// The shared viewer, or nullptr when there is none.
TformImageView *ImageView();
void CreateImageView();
void FreeImageView();
void ShowImageFile(const QString &fileName, const QString &caption, std::uint8_t fitMode);
// Borderless and centred, actual size, no placement kept; closes after the seconds when
// they are positive, on Esc or on a click.
void ShowSplashImage(const QString &fileName, int seconds);
void OpenImageView(const QString &fileName, const QString &caption, std::uint8_t fitMode, bool splash, int seconds);

} // namespace quorvina
