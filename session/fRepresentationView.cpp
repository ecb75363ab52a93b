/*
 * Shows one text item in a modal dialog, with buttons for its picture, sound and video. The
 * presenter keeps the item and answers for the media paths and enabled states, while a docked text
 * view renders the text. The title, owner file and base folder are set first, then the item, and
 * each new item refreshes the buttons. ShowRepresentation runs that whole sequence on a dialog of
 * its own and returns once the dialog closes.
 */
#include "session/fRepresentationView.h"

#include "session/fImageView.h"
#include "session/fMediaPlayer.h"
#include "session/fTextView.h"
#include "shell/UFormAppearance.h"
#include "shell/UGlyphs.h"
#include "shell/UViewHelpers.h"

#include "ui_formRepresentationView.h"

namespace quorvina {

TformRepresentationView::TformRepresentationView(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TformRepresentationView>()),
      placement_(QStringLiteral("formRepresentationView"))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    ui_->actShowImage->setIcon(GlyphIcon(TGlyph::Picture));
    ui_->actShowAudio->setIcon(GlyphIcon(TGlyph::Sound));
    ui_->actShowVideo->setIcon(GlyphIcon(TGlyph::Film));
    ui_->actShowOLEDocument->setIcon(GlyphIcon(TGlyph::Document));
    InstallHelpKey(this, 1413);

    // CreateTextView makes a view only for an empty pointer, so the fresh local pointer gives each
    // dialog its own text view.
    QPointer<TformTextView> view;
    CreateTextView(view);
    textView_ = view;
    DockFormInPanel(textView_, ui_->pnlTextView);

    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // The media handlers ask the presenter for the path at the moment of the click, so these
    // connections keep working when ShowItem later brings another item.
    connect(ui_->actShowImage, &QAction::triggered, this,
            [this] { ShowImageFile(presenter_.ImagePath(), QStringLiteral("Изображение"), kFitStretched); });
    connect(ui_->actShowAudio, &QAction::triggered, this, [this] {
        const QString path = presenter_.AudioPath();
        // An item without a sound gives an empty path, and then the player is not started.
        if (!path.isEmpty())
            PlayAudioFile(path);
    });
    connect(ui_->actShowVideo, &QAction::triggered, this, [this] {
        const QString path = presenter_.VideoPath();
        if (!path.isEmpty())
            PlayVideoFile(path);
    });
    UpdateActions();
    ApplyCommonSettings(this);
}

TformRepresentationView::~TformRepresentationView() = default;

QAction *TformRepresentationView::actShowImage() const { return ui_->actShowImage; }
QAction *TformRepresentationView::actShowAudio() const { return ui_->actShowAudio; }
QAction *TformRepresentationView::actShowVideo() const { return ui_->actShowVideo; }
QAction *TformRepresentationView::actShowOLEDocument() const { return ui_->actShowOLEDocument; }
QFrame *TformRepresentationView::pnlRepresentationTitle() const { return ui_->pnlRepresentationTitle; }
QFrame *TformRepresentationView::pnlButtons() const { return ui_->pnlButtons; }
QLabel *TformRepresentationView::labelRepresentationTitle() const { return ui_->labelRepresentationTitle; }
QToolBar *TformRepresentationView::toolbarQuestMultimedia() const { return ui_->toolbarQuestMultimedia; }

void TformRepresentationView::SetContext(const QString &title, const QString &ownerFile, const QString &baseFolder)
{
    // Presenter and text view get the same owner file and folder, so media names and links in the
    // text resolve alike. Updating only one of them would make them differ.
    presenter_.SetContext(title, ownerFile, baseFolder);
    ui_->labelRepresentationTitle->setText(title);
    textView_->SetLinkContext(ownerFile, baseFolder);
}

void TformRepresentationView::ShowItem(const TNVRepresentationItem &item)
{
    presenter_.SetItem(item);
    // The view is given the presenter's item, not the caller's, so the text and the media buttons
    // work from the same object.
    textView_->ShowTextData(&presenter_.Item());
    UpdateActions();
}

void TformRepresentationView::UpdateActions()
{
    ui_->actShowImage->setEnabled(presenter_.ImageEnabled());
    ui_->actShowAudio->setEnabled(presenter_.AudioEnabled());
    ui_->actShowVideo->setEnabled(presenter_.VideoEnabled());
    // This action stays hidden whatever the item holds.
    ui_->actShowOLEDocument->setVisible(false);
}

void TformRepresentationView::showEvent(QShowEvent *event)
{
    UpdateActions();
    placement_.PlaceOnFirstShow(this);
    QDialog::showEvent(event);
}

void TformRepresentationView::done(int result)
{
    // QDialog::done hides the window, so the placement has to be saved before it. A dialog that
    // was not on screen saves nothing.
    if (isVisible())
        placement_.Save(this);
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------

void CreateRepresentationView(QPointer<TformRepresentationView> &view, const QString &title, const QString &ownerFile,
                              const QString &baseFolder)
{
    // A live view is left as it is, and the title and folders of this call are not applied to it.
    if (view)
        return;
    view = new TformRepresentationView;
    view->SetContext(title, ownerFile, baseFolder);
}

bool ShowRepresentation(const TNVRepresentationItem *item, const QString &caption, const QString &ownerFile,
                        const QString &baseFolder)
{
    if (!item)
        return false;
    // A view of this call alone, freed on every way out.
    QPointer<TformRepresentationView> view;
    CreateRepresentationView(view, caption, ownerFile, baseFolder);
    // The dialog has no parent, so this pointer is its sole owner; the QPointer only watches it
    // and turns null on deletion.
    const std::unique_ptr<TformRepresentationView> owned(view.data());
    // The caption goes into the window title below, so the title panel inside the dialog is not
    // needed.
    owned->pnlRepresentationTitle()->hide();
    owned->pnlButtons()->show();
    owned->setWindowTitle(caption);
    owned->ShowItem(*item);
    owned->exec();
    return false;
}

} // namespace quorvina
