/*
 * Shows the product's about window, of which one instance at most is held in g_about. ShowAboutBox
 * creates it on first use and later shows the same object again, until FreeAboutBox deletes it.
 * The constructor fills the labels and puts an event filter on those that react to the mouse. That
 * filter handles the site and mail links, while a left press that reaches the form itself closes
 * the window.
 */
#include "shell/fAbout.h"

#include "foundation/UCommonFuncs.h"
#include "foundation/UProductInfo.h"
#include "platform/NVShellOpen.h"
#include "shell/UGlyphs.h"
#include "shell/UViewHelpers.h"

#include "ui_formAbout.h"

#include <QMouseEvent>
#include <QPointer>

namespace quorvina {

namespace {

// Becomes null by itself when the window is destroyed, so CreateAboutBox can make a new one and
// AboutBox answers null in between.
QPointer<TformAbout> g_about;

const QColor kTitleRed(0xC0, 0x00, 0x00);

} // namespace

QString AboutVersionLine(const QString &version)
{
    // Version "3.1" gives "Версия 3.1 (2008)"; without a version the whole line stays empty rather
    // than showing a label with a gap.
    return version.isEmpty() ? QString() : QStringLiteral("Версия ") + version + QStringLiteral(" (2008)");
}

QString BuildVersion()
{
#ifdef QUORVINA_VERSION
    // The macro must expand to a string literal, as QStringLiteral takes nothing else.
    return QStringLiteral(QUORVINA_VERSION);
#else
    return {};
#endif
}

TformAbout::TformAbout(QWidget *parent) : QWidget(parent), ui_(std::make_unique<Ui::TformAbout>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(524, 358);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);
    // Without tracking, move events arrive only while a button is held, and mouseMoveEvent could
    // not reset the links as the pointer passes over the background.
    setMouseTracking(true);

    // The banner is as wide as the fixed window, 524; change both together.
    ui_->imageBanner->setPixmap(BannerPixmap(QSize(524, 110), QStringLiteral("Quorvina Agent")));
    ui_->imageSite->setPixmap(GlyphPixmap(TGlyph::Globe, 24));
    ui_->imageMail->setPixmap(GlyphPixmap(TGlyph::Letter, 24));

    QPalette red = ui_->labelTitle->palette();
    red.setColor(QPalette::WindowText, kTitleRed);
    ui_->labelTitle->setPalette(red);
    ui_->labelVersion->setText(AboutVersionLine(BuildVersion()));

    ui_->labelSite->setText(kMakerSiteAddress);
    ui_->labelMail->setText(kSupportMailAddress);
    for (QLabel *label : {ui_->labelSite, ui_->imageSite, ui_->imageBanner, ui_->labelTitle})
        label->setToolTip(kMakerSiteAddress);
    for (QLabel *label : {ui_->labelMail, ui_->imageMail})
        label->setToolTip(kSupportMailAddress);
    for (QLabel *label : {ui_->labelSite, ui_->imageSite, ui_->imageBanner, ui_->labelTitle, ui_->labelMail,
                          ui_->imageMail}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
    // Gets the filter but no hand cursor: a press on this label closes the window instead of
    // opening a link.
    ui_->labelLegal->installEventFilter(this);
    ui_->labelLegal->setText(kAboutLegalText);
    ui_->labelTerms->setText(kAboutTermsText);
    ui_->labelCopyright->setText(kAboutCopyrightText);
    // Plain text keeps Qt from reading markup into any of the texts, including the title that is
    // set later in showEvent.
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    SetLinkHot(ui_->labelSite, false);
    SetLinkHot(ui_->labelMail, false);
    setWindowTitle(kAboutCaption);
    // Comes after the fixed size is set, since the centring works from the current geometry.
    CentreOnScreen(this);
}

TformAbout::~TformAbout() = default;

QLabel *TformAbout::labelTitle() const { return ui_->labelTitle; }
QLabel *TformAbout::labelVersion() const { return ui_->labelVersion; }
QLabel *TformAbout::labelSite() const { return ui_->labelSite; }
QLabel *TformAbout::labelMail() const { return ui_->labelMail; }
QLabel *TformAbout::imageSite() const { return ui_->imageSite; }
QLabel *TformAbout::imageMail() const { return ui_->imageMail; }
QLabel *TformAbout::imageBanner() const { return ui_->imageBanner; }
QLabel *TformAbout::labelLegal() const { return ui_->labelLegal; }
QLabel *TformAbout::labelStatus() const { return ui_->labelStatus; }

// The underline is itself the record of the hot state, so SetLinkHot must go on setting it
// whatever else the look becomes.
bool TformAbout::IsLinkHot(const QLabel *link) const { return link->font().underline(); }

void TformAbout::SetLinkHot(QLabel *link, bool hot)
{
    QFont font = link->font();
    font.setUnderline(hot);
    link->setFont(font);
    QPalette colours = link->palette();
    colours.setColor(QPalette::WindowText, hot ? QColor(Qt::red) : QColor(Qt::black));
    link->setPalette(colours);
}

void TformAbout::OpenSite() { OpenWebAddress(kMakerSiteAddress); }
void TformAbout::OpenMail() { OpenWebAddress(QStringLiteral("mailto:") + kSupportMailAddress); }

void TformAbout::showEvent(QShowEvent *event)
{
    // The window is reused, so the title is fetched at every show and not once in the constructor.
    ui_->labelTitle->setText(GetProductTitle());
    QWidget::showEvent(event);
}

void TformAbout::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TformAbout::mouseMoveEvent(QMouseEvent *event)
{
    // Covers the case where the pointer is back on the background while a link is still marked.
    SetLinkHot(ui_->labelSite, false);
    SetLinkHot(ui_->labelMail, false);
    QWidget::mouseMoveEvent(event);
}

bool TformAbout::eventFilter(QObject *watched, QEvent *event)
{
    QLabel *site = ui_->labelSite;
    QLabel *mail = ui_->labelMail;
    const bool siteTarget = watched == site || watched == ui_->imageSite || watched == ui_->imageBanner || watched == ui_->labelTitle;
    const bool mailTarget = watched == mail || watched == ui_->imageMail;
    switch (event->type()) {
    case QEvent::Enter:
        // Only the two text labels light up, and lighting one clears the other. The pictures, the
        // banner and the title open a link but do not change its look.
        if (watched == site || watched == mail) {
            SetLinkHot(site, watched == site);
            SetLinkHot(mail, watched == mail);
        }
        break;
    case QEvent::Leave:
        if (watched == site || watched == mail)
            SetLinkHot(static_cast<QLabel *>(watched), false);
        break;
    case QEvent::MouseButtonPress:
        if (watched == ui_->labelLegal) {
            close();
            return true;
        }
        // If the press went on to the form, mousePressEvent would close the window on a left click
        // before the release could open the link.
        if (siteTarget || mailTarget)
            return true; // a link is not the background
        break;
    case QEvent::MouseButtonRelease:
        // The cast relies on the event type of this case. Releases of other buttons go on to the
        // base class.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            break;
        if (siteTarget) {
            OpenSite();
            return true;
        }
        if (mailTarget) {
            OpenMail();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

TformAbout *AboutBox() { return g_about.data(); }

void CreateAboutBox()
{
    if (!g_about)
        g_about = new TformAbout;
}

void ShowAboutBox()
{
    CreateAboutBox();
    g_about->labelStatus()->hide();
    g_about->show();
    // For a window that is already open behind others, show() alone would not bring it forward.
    g_about->raise();
    g_about->activateWindow();
}

void FreeAboutBox()
{
    if (!g_about)
        return;
    if (g_about->isVisible())
        g_about->close();
    // Deleting the window also clears g_about, so a second call finds nothing and returns.
    delete g_about.data();
}

} // namespace quorvina
