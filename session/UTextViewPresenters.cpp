/*
 * Decides what text views, countdown windows and representation views present, leaving the display
 * to their windows. TextViewContentOf maps a text's type to a page and a form of content. The
 * countdown is driven by a timer: StartCountdown sets the count, and each tick updates the label
 * until the last one closes the window. The representation presenter keeps its own copy of an item
 * and resolves media paths against the context it was given.
 */
#include "session/UTextViewPresenters.h"

#include "foundation/UCommonFuncs.h"

namespace quorvina {

// ---------------------------------------------------------------------------------------
// Text view

TTextViewContent TextViewContentOf(const TNorvaneTextData &text)
{
    TTextViewContent content;
    switch (text.TextType) {
    case 0:
        content.Page = kTextPagePlain;
        content.Shows = TTextViewShows::BoldLeadText;
        content.Text = QStringLiteral("  ") + text.Text;
        break;
    case 1:
        content.Page = kTextPageFormatted;
        content.Shows = TTextViewShows::PlainLines;
        content.Text = text.Text;
        break;
    case 2:
        content.Page = kTextPageFormatted;
        // No blob or an empty one gives an empty page even if Text is filled; the plain copy is
        // used only when there are bytes that Document() cannot turn into a document.
        if (!text.Data || text.Data->Size() == 0) {
            content.Shows = TTextViewShows::Empty;
        } else if (auto document = text.Document()) {
            content.Shows = TTextViewShows::Document;
            content.Document = std::move(document);
        } else {
            // A blob of another format (or a damaged document): its plain copy.
            content.Shows = TTextViewShows::PlainLines;
            content.Text = text.Text;
        }
        break;
    default:
        break;
    }
    return content;
}

bool IsFlashMovie(const TEmbeddedPicture &entry)
{
    if (entry.Name.endsWith(QStringLiteral(".swf"), Qt::CaseInsensitive))
        return true;
    // left(3) of shorter data returns what there is, so an empty entry simply matches no
    // signature.
    const QByteArray head = entry.Bytes.left(3);
    return head == "FWS" || head == "CWS" || head == "ZWS";
}

// ---------------------------------------------------------------------------------------
// Information window countdown

QString TimeLeftText(int seconds) { return QStringLiteral("Осталось: ") + SecondsToText(seconds); }

TInformPresenter::TInformPresenter(IInformWindow &window) : window_(window), timer_(CreateUiTimer())
{
    // The callback holds this, so the presenter must stay at one address while its timer lives.
    timer_->OnTimer = [this] { Timer1Timer(); };
}

void TInformPresenter::StartCountdown(int seconds)
{
    if (seconds <= 0)
        return;
    // One more than asked, because a tick is counted before the label is set: for 3 seconds
    // countdown_ is 4, the ticks show 3, 2, 1 and 0, and the fourth also closes the window.
    countdown_ = seconds + 1;
    ticks_ = 0;
    window_.ShowTimeLeft(QStringLiteral("0"));
    timer_->Start(kInformTickMs);
}

void TInformPresenter::Timer1Timer()
{
    ++ticks_;
    const int left = countdown_ - ticks_;
    window_.SetTimeLeft(TimeLeftText(left < 0 ? 0 : left));
    if (left <= 0) {
        // Stopped first, so that no further tick reaches a window that is closing.
        timer_->Stop();
        window_.CloseWindow();
    }
}

// ---------------------------------------------------------------------------------------
// Representation view

TRepresentationPresenter::TRepresentationPresenter() : item_(std::make_unique<TNVRepresentationItem>()) {}
TRepresentationPresenter::~TRepresentationPresenter() = default;

void TRepresentationPresenter::SetContext(const QString &title, const QString &ownerFile, const QString &baseFolder)
{
    title_ = title;
    ownerFile_ = ownerFile;
    baseFolder_ = baseFolder;
}

void TRepresentationPresenter::SetItem(const TNVRepresentationItem &item) { item_->Assign(&item); }

QString TRepresentationPresenter::Resolve(const QString &name) const
{
    // A name of blanks alone gives an empty path without asking the resolver.
    if (TrimBlanks(name).isEmpty())
        return {};
    return ResolveAttachmentPath(name, ownerFile_, baseFolder_);
}

QString TRepresentationPresenter::ImagePath() const { return Resolve(item_->GetImageFile()); }
QString TRepresentationPresenter::AudioPath() const { return Resolve(item_->GetAudioFile()); }
QString TRepresentationPresenter::VideoPath() const { return Resolve(item_->GetVideoFile()); }

} // namespace quorvina
