// One running program per user and configuration: a second start hands over to the first.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace orvex {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` tells programs apart that may run side by side (other users, other configurations).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);

    // True when another instance answered; it has been asked to come to the front and to open
    // `file` (an absolute path, or empty for none), so a double click on a file while the
    // program runs is not lost.
    bool ActivateOther(const QString& file = {});
    // Starts listening for later starts; false when the name cannot be taken.
    bool Listen();

signals:
    // A later start asked for the front; `file` is the file it was given, or empty.
    void activationRequested(const QString& file);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace orvex
