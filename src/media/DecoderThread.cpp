/*
 * The thread holds its own share of the track, so run() stays valid after a detach.
 */
#include "media/DecoderThread.h"

namespace media {

DecoderThread::DecoderThread(std::shared_ptr<Track> track)
    : track_(std::move(track)), thread_([track = track_] { track->run(); }) {}

DecoderThread::~DecoderThread() {
  if (track_->quit(kQuitWait))
    thread_.join();
  else
    thread_.detach();
}

}  // namespace media
