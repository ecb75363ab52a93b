#pragma once
// Driving dialogs that the code under test opens and runs itself: a poll that waits for
// the active modal window of a class and runs a step on it (which may open further
// dialogs, each awaited the same way), then closes it unless the step did.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace quorvina::testkit {

// Once the active modal window inherits className (and has not been handled before),
// body runs on it; a dialog still open afterwards is rejected. Gives up after timeoutMs.
// The returned flag turns true when the body ran.
inline std::shared_ptr<bool> WhenModal(const char *className, std::function<void(QWidget *)> body, int timeoutMs = 15000)
{
    auto ran = std::make_shared<bool>(false);
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        *waited += poll->interval();
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(className) && modal->isVisible()) {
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

} // namespace quorvina::testkit
