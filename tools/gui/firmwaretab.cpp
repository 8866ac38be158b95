/*
 * Lets the technician pick a firmware image, describes it whenever the path changes, and turns the
 * choices into an "upgrade" command with option flags. While the transfer runs, showProgress()
 * fills the bar and the figures, and Cancel emits cancelRequested. After a successful upgrade,
 * commandFinished() sets readingBack and asks for a "read"; taskFinished() compares that read's
 * result with sentVersion, and the end of the read clears readingBack. A refused upgrade marks the
 * field the refusal concerns.
 */
#include "firmwaretab.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "argcheck.h"
#include "fieldmark.h"
#include "firmwareimage.h"
#include "taskresult.h"
#include "upgradeprogress.h"
#include "core/device/device.h"
#include "core/task/basetask.h"

namespace {

QString clock(int seconds)
{
    // A negative count means there is no estimate yet.
    if (seconds < 0)
        return QStringLiteral("--:--");
    // Minutes and zero-padded seconds: 125 gives "2:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QLabel *figure()
{
    auto *label = new QLabel(QStringLiteral("–"));
    // Wide enough for a large packet figure from the start, so the grid does not shift as the
    // numbers grow.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00000 / 00000")));
    return label;
}

} // namespace

FirmwareTab::FirmwareTab(QWidget *parent)
    : DeviceTab(parent),
      file(new QLineEdit),
      function(new QRadioButton(tr("Function firmware"))),
      boot(new QRadioButton(tr("Boot firmware"))),
      notice(new QCheckBox(tr("Send the upgrade notice first (version and size), then the packets"))),
      toStation(new QCheckBox(tr("Node firmware for the station to keep and hand on to its nodes"))),
      version(new QLineEdit),
      bar(new QProgressBar),
      packets(figure()),
      speed(figure()),
      left(figure()),
      resends(figure()),
      cancel(new QPushButton(tr("Cancel upgrade"))),
      image(new QLabel),
      readBack(new QLabel)
{
    setObjectName(QStringLiteral("firmwareTab"));
    file->setObjectName(QStringLiteral("firmwareFile"));
    file->setPlaceholderText(tr("firmware image, such as KT_NODE_F.V_010203_V.bin"));
    // textEdited fires only on typing, so the mark goes when the user changes the text;
    // textChanged also fires on setText, so the image line follows every change.
    connect(file, &QLineEdit::textEdited, this, [this]() { clearMark(file); });
    connect(file, &QLineEdit::textChanged, this, &FirmwareTab::showImage);
    image->setObjectName(QStringLiteral("firmwareInfo"));
    image->setWordWrap(true);
    readBack->setObjectName(QStringLiteral("firmwareReadBack"));
    readBack->setWordWrap(true);
    auto *browseButton = new QPushButton(tr("Browse…"));
    browseButton->setObjectName(QStringLiteral("browseFirmware"));
    connect(browseButton, &QPushButton::clicked, this, &FirmwareTab::browse);
    function->setChecked(true);
    notice->setChecked(true);
    version->setPlaceholderText(tr("from the file name"));
    // Six characters, the length of the version code.
    version->setMaxLength(6);
    // Names the field after the --version option, so a refusal that names that option can mark
    // this field in refused().
    nameInput(QStringLiteral("--version"), version);
    version->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("from the file name__")));
    QPushButton *startButton = starter(tr("Start upgrade"));
    startButton->setObjectName(QStringLiteral("startUpgrade"));
    connect(startButton, &QPushButton::clicked, this, &FirmwareTab::start);
    cancel->setEnabled(false);
    connect(cancel, &QPushButton::clicked, this, &FirmwareTab::cancelRequested);
    bar->setRange(0, 100);
    bar->setValue(0);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(file, 1);
    fileRow->addWidget(browseButton);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(function);
    kindRow->addWidget(boot);
    kindRow->addStretch();
    auto *setup = new QFormLayout;
    setup->addRow(tr("Image"), fileRow);
    setup->addRow(QString(), image);
    setup->addRow(tr("Kind"), kindRow);
    setup->addRow(tr("Version"), version);
    setup->addRow(QString(), notice);
    setup->addRow(QString(), toStation);

    auto *transfer = new QGroupBox(tr("Transfer"));
    auto *grid = new QGridLayout(transfer);
    // The bar spans the eight columns that the four label and value pairs below take.
    grid->addWidget(bar, 0, 0, 1, 8);
    const QPair<QString, QLabel *> shown[] = {
        {tr("Packets"), packets}, {tr("KiB/s"), speed}, {tr("Time left"), left}, {tr("Resends"), resends}};
    int column = 0;
    for (const auto &entry : shown) {
        grid->addWidget(new QLabel(entry.first + QLatin1Char(':')), 1, column++, Qt::AlignRight);
        grid->addWidget(entry.second, 1, column++);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(startButton);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(setup);
    layout->addLayout(buttons);
    layout->addWidget(transfer);
    layout->addWidget(readBack);
    layout->addStretch();
}

bool FirmwareTab::appliesTo(const DeviceRef &) const
{
    // Shown for every device.
    return true;
}

void FirmwareTab::taskFinished(const TaskResult &result)
{
    // Reported only for the read this tab asked for after an upgrade, and only once that read is
    // done.
    if (readingBack && result.command == QLatin1String("read") && result.state == STATE_DONE)
        readVersionBack(result);
}

void FirmwareTab::commandFinished(const CommandRequest &finished, TaskOutcome outcome, const QString &text)
{
    // The read after an upgrade ends here whatever its outcome; on success the version line is not
    // touched here.
    if (finished.command == QLatin1String("read") && readingBack) {
        readingBack = false;
        if (outcome != TaskOutcome::Done)
            readBack->setText(tr("The device's version could not be read back: %1").arg(text));
        return;
    }
    if (finished.command != QLatin1String("upgrade"))
        return;
    cancel->setEnabled(false);
    // Only a successful upgrade fills the bar; any other outcome leaves it at the last progress
    // shown, labelled as stopped.
    if (outcome == TaskOutcome::Done)
        bar->setValue(bar->maximum());
    bar->setFormat(outcome == TaskOutcome::Done ? tr("%p% – upgrade done") : tr("%p% – upgrade stopped"));
    if (outcome != TaskOutcome::Done)
        return;
    // What the device runs now is what it says, not what was sent; the
    // read also brings the device list up to date.
    readingBack = true;
    readBack->setText(tr("Reading the device's version back…"));
    request(command(QStringLiteral("read")));
}

void FirmwareTab::readVersionBack(const TaskResult &result)
{
    const QString running = result.values.value(QLatin1String("appVersion")).toString();
    if (running.isEmpty()) {
        readBack->setText(tr("The device did not tell its version."));
        return;
    }
    QString text = tr("The device reports version %1.").arg(FirmwareImage::dottedVersion(running));
    // There is no comparison when the sent version is unknown, and the check ignores case, so
    // "0A0B0C" and "0a0b0c" match.
    const bool other = !sentVersion.isEmpty() && running.compare(sentVersion, Qt::CaseInsensitive) != 0;
    if (other)
        text += QLatin1Char(' ') + tr("The image sent was version %1.").arg(FirmwareImage::dottedVersion(sentVersion));
    readBack->setText(text);
    readBack->setStyleSheet(other ? QStringLiteral("color: #a05a00") : QString());
}

void FirmwareTab::showImage()
{
    const QString path = file->text().trimmed();
    if (path.isEmpty()) {
        image->clear();
        return;
    }
    const FirmwareImage found = FirmwareImage::inspect(path);
    QString text = found.summary();
    // The warning is given only for a readable image whose name gives a kind other than the
    // selected device's.
    const bool otherKind = found.error.isEmpty() && found.namedKind != 0 && found.namedKind != device().kind;
    if (otherKind)
        text += QLatin1Char(' ') + tr("(named for a %1, not for this %2)")
                                       .arg(getDeviceName(DeviceType(found.namedKind)), getDeviceName(device().kind));
    image->setText(text);
    // Amber for a refused file or a kind mismatch, plain otherwise.
    image->setStyleSheet(found.error.isEmpty() && !otherKind ? QString() : QStringLiteral("color: #a05a00"));
}

void FirmwareTab::refused(const CommandRequest &request, const UsageError &problem)
{
    if (request.command != QLatin1String("upgrade"))
        return;
    // A refused upgrade never starts, so there is nothing to cancel.
    cancel->setEnabled(false);
    // What the host layer finds wrong with an upgrade is the image, unless
    // it names the version.
    markInvalid(fieldFor(problem.field) != nullptr ? fieldFor(problem.field) : file, problem.text);
}

void FirmwareTab::showProgress(const UpgradeProgress &progress)
{
    bar->setValue(progress.percent());
    packets->setText(QStringLiteral("%1 / %2").arg(progress.packet()).arg(progress.total()));
    speed->setText(QString::number(progress.kibPerSecond(), 'f', 1));
    left->setText(clock(progress.secondsLeft()));
    resends->setText(QString::number(progress.resent()));
}

void FirmwareTab::setFile(const QString &path)
{
    file->setText(path);
    // setText does not emit textEdited, so a mark left from an earlier path has to be cleared
    // here.
    clearMark(file);
}

void FirmwareTab::deviceChanged()
{
    // A read still pending for the previous device no longer belongs to this one.
    readBack->clear();
    readingBack = false;
    // The image is checked again against the new device's kind.
    showImage();
    toStation->setVisible(device().kind == DEVICE_STATION);
    toStation->setChecked(false);
    const bool dtu = device().kind == DEVICE_DTU;
    // A DTU upgrade takes neither the notice nor a version; start() leaves both options out for
    // it.
    notice->setEnabled(!dtu);
    version->setEnabled(!dtu);
}

// The images of a site usually sit together: the dialog opens where the
// last one was chosen, also after a restart.
void FirmwareTab::browse()
{
    const QString setting = QStringLiteral("firmware/imageDirectory");
    QSettings settings;
    const QString chosen = file->text().trimmed();
    // The chosen file's folder comes first; the saved folder is used only when the field is empty.
    const QString start = chosen.isEmpty() ? settings.value(setting).toString() : QFileInfo(chosen).path();
    const QString path = QFileDialog::getOpenFileName(this, tr("Firmware image"), start,
                                                      tr("Firmware images (*.bin);;All files (*)"));
    // An empty path means the dialog was cancelled; the saved folder and the field stay as they
    // were.
    if (path.isEmpty())
        return;
    settings.setValue(setting, QFileInfo(path).path());
    setFile(path);
}

void FirmwareTab::start()
{
    const QString path = file->text().trimmed();
    // Only an existing regular file is sent; an empty field asks for a choice.
    if (!QFileInfo(path).isFile()) {
        markInvalid(file, path.isEmpty() ? tr("choose a firmware image") : tr("no such file: %1").arg(path));
        return;
    }
    clearMark(file);
    clearMark(version);
    CommandRequest wanted = command(QStringLiteral("upgrade"), {path});
    // Kept for the read-back: the typed version if there is one, else the one in the file name,
    // which may be empty.
    sentVersion = version->text().trimmed().isEmpty() ? FirmwareImage::inspect(path).version : version->text().trimmed();
    readBack->clear();
    if (boot->isChecked())
        wanted.options.insert(QStringLiteral("--boot"), QString());
    if (device().kind != DEVICE_DTU) {
        if (!notice->isChecked())
            wanted.options.insert(QStringLiteral("--no-notice"), QString());
        if (!version->text().trimmed().isEmpty())
            wanted.options.insert(QStringLiteral("--version"), version->text().trimmed());
    }
    if (device().kind == DEVICE_STATION && toStation->isChecked())
        wanted.options.insert(QStringLiteral("--to-station"), QString());
    // The figures from the last transfer are reset before the new one is requested.
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%p%"));
    packets->setText(QStringLiteral("–"));
    speed->setText(QStringLiteral("–"));
    left->setText(QStringLiteral("–"));
    resends->setText(QStringLiteral("0"));
    cancel->setEnabled(true);
    request(wanted);
}
