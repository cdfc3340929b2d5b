// Sound sources without an audio device: the state machine is kept exactly, only silently.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/MixerLibrary.h"
#include "platform/core/Log.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

namespace {
class AudioTest : public HeadlessEngineTest {
 protected:
  AudioTest() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  AudioSource* Source(const char* clip, bool loop = false) {
    auto o = GameObject::Create("Speaker");
    auto* s = o->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip = clip ? AudioClip::Load(clip) : nullptr;
    s->loop = loop;
    return s;
  }
};
}  // namespace

TEST_F(AudioTest, ClipsAreFoundOnceAndKnowTheirLength) {
  ASSERT_FALSE(AudioDevice::IsOpen());
  auto music = AudioClip::Load("Sound/main_sound");
  ASSERT_TRUE(music);
  EXPECT_EQ(AudioClip::Load("Sound/main_sound"), music) << "cached";
  EXPECT_EQ(music->name(), "main_sound");
  EXPECT_NEAR(music->length(), 40.0f, 0.05f) << "a 40 s loop";
  Log::Clear();
  EXPECT_EQ(AudioClip::Load("Sound/no_such_sound"), nullptr);
  EXPECT_TRUE(Log::Contains("Sound/no_such_sound", Log::Level::Error));
}

TEST_F(AudioTest, PlayPauseUnPauseStopFollowTheStateMachine) {
  AudioSource* s = Source("Sound/main_sound", true);
  enum Op { Play, Pause, UnPause, Stop };
  struct Step {
    Op op;
    bool playing, paused;
  };
  const std::vector<std::vector<Step>> sequences = {
      {{Play, true, false}, {Pause, false, true}, {UnPause, true, false}, {Stop, false, false}},
      {{Pause, false, false}, {UnPause, false, false}, {Stop, false, false}},  // nothing to pause
      {{Play, true, false}, {Pause, false, true}, {Pause, false, true}, {Stop, false, false}, {UnPause, false, false}},
      {{Play, true, false}, {Pause, false, true}, {Play, true, false}},  // Play starts afresh
      {{Play, true, false}, {UnPause, true, false}, {Play, true, false}},
  };
  for (size_t i = 0; i < sequences.size(); ++i) {
    s->Stop();
    for (const auto& step : sequences[i]) {
      switch (step.op) {
        case Play: s->Play(); break;
        case Pause: s->Pause(); break;
        case UnPause: s->UnPause(); break;
        case Stop: s->Stop(); break;
      }
      EXPECT_EQ(s->isPlaying(), step.playing) << "sequence " << i;
      EXPECT_EQ(s->isPaused(), step.paused) << "sequence " << i;
      Frames(1);
      EXPECT_EQ(s->isPlaying(), step.playing) << "sequence " << i << ", a frame later";
    }
  }
}

TEST_F(AudioTest, PausedSourceHoldsItsPlaceAndPlayRestarts) {
  AudioSource* s = Source("Sound/main_sound", true);
  s->Play();
  Frames(30);
  const float at = s->time();
  EXPECT_NEAR(at, 0.5f, 0.02f);
  s->Pause();
  Frames(30);
  EXPECT_FLOAT_EQ(s->time(), at);
  s->UnPause();
  Frames(6);
  EXPECT_NEAR(s->time(), at + 0.1f, 0.02f);
  s->Play();
  EXPECT_EQ(s->time(), 0);
}

TEST_F(AudioTest, ClipPlayedOnceEndsByItselfALoopedOneGoesOn) {
  AudioSource* once = Source("Sound/pop");
  AudioSource* looped = Source("Sound/pop", true);
  const float length = once->clip->length();
  ASSERT_GT(length, 0.1f);
  ASSERT_LT(length, 1.0f);
  once->Play();
  looped->Play();
  Frames(static_cast<int>(length * 60) - 2);
  EXPECT_TRUE(once->isPlaying());
  Frames(4);
  EXPECT_FALSE(once->isPlaying());
  EXPECT_FALSE(once->isPaused());
  EXPECT_TRUE(looped->isPlaying());
  EXPECT_LT(looped->time(), length);
}

TEST_F(AudioTest, NoClipPlaysNothing) {
  AudioSource* s = Source(nullptr);
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  s->Pause();
  EXPECT_FALSE(s->isPaused());
}

TEST_F(AudioTest, PlayOnAwakeStartsAndDeactivationStops) {
  auto o = GameObject::CreateDetached("Music");
  auto* s = o->AddComponent<AudioSource>();
  s->clip = AudioClip::Load("Sound/main_sound");
  s->loop = true;
  auto live = Instantiate(o);
  auto* copy = live->GetComponent<AudioSource>();
  EXPECT_TRUE(copy->isPlaying()) << "plays on awake by default";
  EXPECT_FALSE(s->isPlaying()) << "the template itself never woke";
  live->SetActive(false);
  EXPECT_FALSE(copy->isPlaying());
  EXPECT_FALSE(copy->isPaused());
}

TEST_F(AudioTest, CopyOfAPlayingSourceStartsSilent) {
  AudioSource* s = Source("Sound/main_sound", true);
  s->Play();
  s->Pause();
  auto copy = s->gameObject()->CloneTree();
  auto* c = copy->GetComponent<AudioSource>();
  EXPECT_FALSE(c->isPlaying());
  EXPECT_FALSE(c->isPaused());
  EXPECT_EQ(c->clip, s->clip);
  EXPECT_TRUE(c->loop);
}

TEST_F(AudioTest, OpenDeviceKeepsTheSameStates) {
  ASSERT_TRUE(AudioDevice::Open()) << "SDL's dummy audio driver always opens";
  AudioSource* s = Source("Sound/main_sound", true);
  ASSERT_NE(s->clip->Chunk(), nullptr) << "decoded once a device is open";
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  s->Pause();
  Frames(3);
  EXPECT_TRUE(s->isPaused());
  s->UnPause();
  Frames(3);
  EXPECT_TRUE(s->isPlaying()) << "a looped clip on the mixer";
  s->volume = 80;  // above the range: full volume, no trouble
  s->mute = true;
  Frames(1);
  AudioDevice::Close();
  Frames(1);
  EXPECT_TRUE(s->isPlaying()) << "without the device it goes on silently";
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, ASoundStartedBeforeTheDeviceOpensIsHeardOnceItDoes) {
  // The game opens the device after its first frame; the music was started before.
  AudioDevice::Close();
  AudioSource* music = Source("Sound/main_sound", true);
  AudioSource* paused = Source("Sound/main_sound", true);
  music->Play();
  paused->Play();
  paused->Pause();
  Frames(2);
  ASSERT_TRUE(AudioDevice::Open());
  EXPECT_EQ(Mixer().Playing(-1), 0) << "nothing is on the device until the next frame";
  Frames(1);
  EXPECT_EQ(Mixer().Playing(-1), 1) << "the music, not the paused source";
  EXPECT_TRUE(music->isPlaying());
  Frames(2);
  EXPECT_EQ(Mixer().Playing(-1), 1) << "put on the device once";
  paused->UnPause();
  Frames(1);
  EXPECT_EQ(Mixer().Playing(-1), 2) << "and the paused one when it goes on";
  music->Stop();
  paused->Stop();
  AudioDevice::Close();
}
