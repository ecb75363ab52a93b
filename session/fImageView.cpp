/*
 * Shows one picture in a shared top-level window that a presenter drives through the
 * IImageViewWindow overrides. OpenImageView checks the file, makes the window if needed and hands
 * the request to the presenter, which hears of showing and closing through FormShow and FormClose.
 * The unscaled pixmap stays in picture_ and is scaled afresh for display according to fit_, so
 * repeated resizing does not degrade it. g_imageView turns null by itself when the window is
 * deleted.
 */
#include "session/fImageView.h"

#include "shell/UFormAppearance.h"
#include "shell/UFormPlacement.h"
#include "shell/USharedWindow.h"

#include "ui_formImageView.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

namespace quorvina {

namespace {

QPointer<TformImageView> g_imageView;

constexpr Qt::WindowFlags kToolWindow = Qt::Tool | Qt::WindowStaysOnTopHint;
constexpr Qt::WindowFlags kSplashWindow = Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint;
constexpr int kBorderWidth = 1;

QRect PrimaryScreenGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

} // namespace

TformImageView::TformImageView(QWidget *parent)
    : QWidget(parent, kToolWindow), ui_(std::make_unique<Ui::TformImageView>()), presenter_(*this)
{
    ui_->setupUi(this);
    setWindowFlags(kToolWindow);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setProperty("helpContext", 1411);
    ApplyCommonSettings(this);
}

TformImageView::~TformImageView() = default;

QLabel *TformImageView::Image1() const { return ui_->Image1; }

bool TformImageView::IsShown() const { return isVisible(); }

void TformImageView::ShowWindow()
{
    FollowActiveModalWindow(this);
    show();
}

void TformImageView::CloseWindow() { close(); }

void TformImageView::BringToFront()
{
    FollowActiveModalWindow(this);
    raise();
    activateWindow();
}

void TformImageView::SetCaption(const QString &caption) { setWindowTitle(caption); }

void TformImageView::SetSplashFrame(bool splash)
{
    splash_ = splash;
    const Qt::WindowFlags wanted = splash ? kSplashWindow : kToolWindow;
    // The mask leaves only the bits this class sets itself. Qt may add hints of its own, such as a
    // title bar or close button, and comparing those too would hide the window needlessly.
    if ((windowFlags() & (Qt::WindowType_Mask | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)) != wanted)
        setWindowFlags(wanted); // hides the window; the show call shows it again
}

void TformImageView::CentreOnScreen()
{
    QRect g = geometry();
    g.moveCenter(PrimaryScreenGeometry().center());
    setGeometry(g);
}

QSize TformImageView::ScreenSize() const { return PrimaryScreenGeometry().size(); }

QRect TformImageView::WindowGeometry() const { return geometry(); }

// setGeometry places the area inside the frame, the same rectangle that WindowGeometry reports, so
// the two agree; move would place the frame instead.
void TformImageView::MoveWindow(const QPoint &topLeft) { setGeometry(QRect(topLeft, size())); }

void TformImageView::ResizeWindow(const QSize &size) { resize(size); }

void TformImageView::KeepOnScreen() { setGeometry(KeepOnScreens(geometry())); }

void TformImageView::SetPictureFit(std::uint8_t fitMode)
{
    fit_ = fitMode;
    if (fit_ == kFitActualSize)
        SizeToPicture();
    ShowPicture();
}

bool TformImageView::LoadPicture(const QString &fileName, QSize &size, QString &error)
{
    QImageReader reader(fileName);
    // The orientation stored in the file is applied while reading, so the size handed back below
    // is that of the turned picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // On failure picture_ and the label stay as they were, and only the error text is set.
    if (image.isNull()) {
        error = reader.errorString();
        return false;
    }
    picture_ = QPixmap::fromImage(image);
    size = image.size();
    if (fit_ == kFitActualSize)
        SizeToPicture();
    ShowPicture();
    return true;
}

void TformImageView::SizeToPicture()
{
    if (picture_.isNull())
        return;
    // One border pixel goes on each side: a 400 by 300 picture at a pixel ratio of 1 gives a
    // window of 402 by 302.
    resize(picture_.deviceIndependentSize().toSize() + QSize(2 * kBorderWidth, 2 * kBorderWidth));
}

void TformImageView::ShowPicture()
{
    QLabel *label = ui_->Image1;
    if (picture_.isNull()) {
        label->clear();
        return;
    }
    // For an 800 by 400 picture in a 400 by 400 label, proportional gives 400 by 200 and stretched
    // gives 400 by 400; other modes show it unscaled.
    switch (fit_) {
    case kFitProportional:
        label->setPixmap(picture_.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        break;
    case kFitStretched:
        label->setPixmap(picture_.scaled(label->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        break;
    default:
        label->setPixmap(picture_);
        break;
    }
}

void TformImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event that arrives during a change of parent is no new opening, so the presenter is
    // not told of it.
    if (!IsChangingParent(this))
        presenter_.FormShow();
}

void TformImageView::closeEvent(QCloseEvent *event)
{
    presenter_.FormClose();
    event->accept();
}

void TformImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At actual size the pixmap does not depend on the label's size, so there is nothing to scale
    // again.
    if (fit_ != kFitActualSize)
        ShowPicture();
}

void TformImageView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TformImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // A borderless splash has no close button: a click closes it.
    if (splash_) {
        close();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------

TformImageView *ImageView() { return g_imageView.data(); }

void CreateImageView()
{
    if (!g_imageView)
        g_imageView = new TformImageView;
}

void FreeImageView()
{
    if (!g_imageView)
        return;
    // close delivers closeEvent, and with it FormClose, while the window is still whole; deleting
    // alone would send no close event.
    g_imageView->close();
    delete g_imageView.data();
}

void ShowImageFile(const QString &fileName, const QString &caption, std::uint8_t fitMode)
{
    OpenImageView(fileName, caption, fitMode, false, 0);
}

void ShowSplashImage(const QString &fileName, int seconds) { OpenImageView(fileName, QString(), kFitActualSize, true, seconds); }

void OpenImageView(const QString &fileName, const QString &caption, std::uint8_t fitMode, bool splash, int seconds)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    CreateImageView();
    g_imageView->Presenter().OpenImageView(fileName, caption, fitMode, splash, seconds);
}

} // namespace quorvina
