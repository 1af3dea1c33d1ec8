// Videos of the customer display under Qt: Qt Multimedia plays the file
// into a video widget laid over the control that shows it.
#include <QEventLoop>
#include <QtGlobal>
#include <QFile>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>

#include <memory>

#include "ui/media.h"
#include "ui/qt/qt_backend.h"

namespace ui::qt {

namespace {

class QtMediaEngine : public TMediaEngine {
 public:
  ~QtMediaEngine() override { close(); }

  bool open(const std::string& path, TWinControl* display, TMediaInfo& info) override {
    close();
    player_ = std::make_unique<QMediaPlayer>();
    if (QWidget* host = display ? widgetFor(*display) : nullptr) {
      video_ = new QVideoWidget(host);
      video_->setGeometry(host->rect());
      player_->setVideoOutput(video_);
    }
    // Loading is asynchronous: wait (a bounded while) until the file is
    // known to be playable or not.
    QEventLoop loop;
    auto settled = [this] {
      auto s = player_->mediaStatus();
      return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia || s == QMediaPlayer::BufferedMedia ||
             player_->error() != QMediaPlayer::NoError;
    };
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, &loop, [&] {
      if (settled()) loop.quit();
    });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, &loop, [&] { loop.quit(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);
    player_->setSource(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
    if (!settled()) loop.exec();
    auto status = player_->mediaStatus();
    if (player_->error() != QMediaPlayer::NoError ||
        (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia) || !player_->hasVideo()) {
      close();
      return false;
    }
    info.lengthMs = player_->duration();
    QSize size = player_->metaData().value(QMediaMetaData::Resolution).toSize();
    info.width = size.width();
    info.height = size.height();
    return true;
  }
  void play() override {
    if (!player_) return;
    if (video_) video_->show();
    player_->play();
  }
  void close() override {
    if (player_) player_->stop();
    player_.reset();
    delete video_;
    video_ = nullptr;
  }
  std::int64_t positionMs() override {
    if (!player_) return 0;
    if (player_->mediaStatus() == QMediaPlayer::EndOfMedia) return player_->duration();
    return player_->position();
  }

 private:
  std::unique_ptr<QMediaPlayer> player_;
  QVideoWidget* video_ = nullptr;
};

}  // namespace

void installMediaEngine() {
  // The FFmpeg back end of Qt Multimedia decodes the display's WMV videos
  // with the system's libavcodec; the GStreamer one needs plugins a till
  // may not have. An explicit choice in the environment stays.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  mediaEngineFactory() = [] { return std::unique_ptr<TMediaEngine>(new QtMediaEngine); };
}

}  // namespace ui::qt
