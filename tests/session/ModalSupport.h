#pragma once
// Driving dialogs that the code under test opens and runs itself: a poll that waits for
// the active modal window of a class and runs a step on it (which may open further
// dialogs, each awaited the same way), then closes it unless the step did.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace quorvina::testkit {

// Once the active modal window inherits className (and has not been handled before),
// body runs on it; a dialog still open afterwards is rejected. Gives up after timeoutMs.
// The body runs once the window has been up a few polls, so a dialog that fills itself
// after showing (a file dialog reading its folder) has settled. The returned flag turns
// true when the body ran.
inline std::shared_ptr<bool> WhenModal(const char *className, std::function<void(QWidget *)> body, int timeoutMs = 15000)
{
    auto ran = std::make_shared<bool>(false);
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    auto waited = std::make_shared<int>(0);
    auto settled = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        *waited += poll->interval();
        QWidget *modal = QApplication::activeModalWidget();
        const bool match = modal && modal->inherits(className) && modal->isVisible();
        *settled = match ? *settled + 1 : 0;
        if (match && *settled >= 5) {
            poll->stop();
            poll->deleteLater();
            *ran = true;
            QPointer<QWidget> guard(modal);
            body(modal);
            if (guard && guard->isVisible())
                if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
                    dialog->reject();
            return;
        }
        if (*waited >= timeoutMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
    return ran;
}

// Chooses the file in a file dialog as a person types it and accepts. (selectFile leaves
// the name field alone while it has the focus.)
inline void ChooseFile(QFileDialog *dialog, const QString &path)
{
    dialog->setDirectory(QFileInfo(path).absolutePath());
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
    else
        dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
}

} // namespace quorvina::testkit
