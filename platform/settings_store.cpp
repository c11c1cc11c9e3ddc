#include "platform/settings_store.h"

#include <QSettings>
#include <QString>

namespace vc {

namespace {
QString Key(std::string_view section, std::string_view entry) {
    return QString::fromUtf8(section.data(), qsizetype(section.size())) + '/' +
           QString::fromUtf8(entry.data(), qsizetype(entry.size()));
}
} // namespace

IniSettings::IniSettings()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            "Local AppWizard-Generated Applications",
                                            "VellacornCollector")) {}

IniSettings::IniSettings(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}

IniSettings::~IniSettings() = default;

int IniSettings::GetInt(std::string_view section, std::string_view entry, int fallback) {
    std::lock_guard lock(mutex_);
    const QVariant value = settings_->value(Key(section, entry));
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

bool IniSettings::WriteInt(std::string_view section, std::string_view entry, int value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(Key(section, entry), value);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

std::string IniSettings::FileName() const {
    return settings_->fileName().toStdString();
}

} // namespace vc
