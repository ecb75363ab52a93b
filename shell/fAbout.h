#pragma once
// The about box: the product's title and version, links to the maker's site and support
// address, the notices. One box for the run: ShowAboutBox makes it on first use and shows
// the same window again; FreeAboutBox frees it at exit. A press on its background closes
// it; the links open through the opening rule.

#include <QWidget>

#include <memory>

namespace Ui {
class TformAbout;
}
class QLabel;

namespace quorvina {

inline const QString kAboutCaption = QStringLiteral("О программе");
inline const QString kAboutLegalText;
inline const QString kAboutTermsText = QStringLiteral(
    "Программа распространяется на условиях лицензионного соглашения. Использование программы означает согласие с ним.");
inline const QString kAboutCopyrightText = QStringLiteral("© 2008 Norvane. Все права защищены.");

// "Версия " + version + " (2008)"; empty without a version.
QString AboutVersionLine(const QString &version);
// The version this program was built as; empty when the build named none.
QString BuildVersion();

class TformAbout final : public QWidget {
    Q_OBJECT
public:
    explicit TformAbout(QWidget *parent = nullptr);
    ~TformAbout() override;

    QLabel *labelTitle() const;
    QLabel *labelVersion() const;
    QLabel *labelSite() const;
    QLabel *labelMail() const;
    QLabel *imageSite() const;
    QLabel *imageMail() const;
    QLabel *imageBanner() const;
    QLabel *labelLegal() const;
    QLabel *labelStatus() const;

    // A link shows red and underlined while the mouse is over it.
    bool IsLinkHot(const QLabel *link) const;

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetLinkHot(QLabel *link, bool hot);
    void OpenSite();
    void OpenMail();

    std::unique_ptr<Ui::TformAbout> ui_;
};

// The box, or nullptr before its first showing.
TformAbout *AboutBox();
void CreateAboutBox();
void ShowAboutBox();
void FreeAboutBox();

} // namespace quorvina
