#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QUrl;

// The about box: name, version, publisher, a web link and a mail link. Tests reach its controls by
// their object names.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    // The project's own addresses; example.org is reserved for documentation, so no one else's.
    static const QString WebAddress;
    static const QString MailAddress; // without "mailto:"
    static QString authorLine();
    static QString publisherLine();
    // "Licensed under the GNU General Public License, version 3 or later." and the versions of Qt,
    // QScintilla and SQLite the program runs with.
    static QString licenceLine();
    static QString componentsLine();
    // The code shown when the desktop cannot open an address: the desktop service answers only
    // yes or no, so the report carries the fixed code of "no application is associated".
    static constexpr int NoAssociationError = 1155;

    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    // Opens the address through the desktop under the hourglass; a failure is reported, never raised.
    void ExecuteLink(const QString& address);

public Q_SLOTS:
    void Command1_Click();
    void lblLink_Click();
    void lblMailTo_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
