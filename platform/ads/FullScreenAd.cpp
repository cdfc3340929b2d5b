#include "platform/ads/FullScreenAd.h"

#include <algorithm>
#include <cmath>

#include "platform/core/FramePacing.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace engine {
namespace {

// Over the banner (1000) and every canvas of the game.
constexpr int kSortingOrder = 2000;

const Color kScrim = Color::FromBytes(6, 12, 30, 245);
const Color kFallbackPoster = Color::FromBytes(27, 56, 124);
const Color kBodyColor = Color::FromBytes(222, 230, 255);
const Color kActionColor = Color::FromBytes(255, 200, 40);
const Color kActionText = Color::FromBytes(43, 34, 0);
const Color kChip = Color::FromBytes(0, 0, 0, 150);
const Color kBadgeColor = Color::FromBytes(255, 200, 40);

int covering = 0;
float scaleBeforeCover = 1;

// A rectangle of `size` whose pivot sits `at` reference pixels from the anchor point.
GameObjectPtr Box(Scene& scene, const char* name, GameObject* parent, Vector2 anchor, Vector2 at, Vector2 size) {
  auto o = scene.CreateObject(name, parent);
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
  rt->offsetMin = at - Vector2(size.x * anchor.x, size.y * anchor.y);
  rt->offsetMax = rt->offsetMin + size;
  return o;
}

Text* Label(GameObject* o, float size, bool bold, Color color, TextAnchor alignment = {}) {
  auto* text = o->AddComponent<Text>();
  text->fontSize = size;
  text->bold = bold;
  text->color = color;
  text->alignment = alignment;
  return text;
}

Image* Fill(GameObject* o, Color color, bool takesTouches = false) {
  auto* image = o->AddComponent<Image>();
  image->color = color;
  image->raycastTarget = takesTouches;
  return image;
}

}  // namespace

int FullScreenAd::Covering() { return covering; }

GameObjectPtr FullScreenAd::Create(Scene& scene, const char* name, bool video) {
  auto root = scene.CreateObject(name);
  root->AddComponent<Canvas>()->sortingOrder = kSortingOrder;
  root->AddComponent<FullScreenAd>()->video_ = video;

  auto frame = scene.CreateObject("Frame", root.get());
  frame->AddComponent<RectTransform>()->Stretch();
  Fill(frame.get(), kScrim, true);  // the game under it takes no touches
  frame->SetActive(false);

  auto poster = scene.CreateObject("Poster", frame.get());
  poster->AddComponent<RectTransform>()->Stretch();
  Fill(poster.get(), kFallbackPoster)->preserveAspect = true;

  // The words sit on the lower part of the poster, where its artwork leaves room.
  Label(Box(scene, "Headline", frame.get(), {0.5f, 0}, {0, 560}, {984, 110}).get(), 84, true, {1, 1, 1, 1})->wrap = false;
  Label(Box(scene, "Body", frame.get(), {0.5f, 0}, {0, 450}, {984, 90}).get(), 50, false, kBodyColor);
  auto action = Box(scene, "Action", frame.get(), {0.5f, 0}, {0, 250}, {640, 156});
  Fill(action.get(), kActionColor, true);
  action->GetComponent<Image>()->sprite = Sprite::Load("UI/row_card");
  action->AddComponent<Button>();
  auto actionLabel = scene.CreateObject("Label", action.get());
  actionLabel->AddComponent<RectTransform>()->Stretch();
  Label(actionLabel.get(), 64, true, kActionText)->wrap = false;

  auto badge = Box(scene, "Badge", frame.get(), {0, 1}, {48, -112}, {120, 56});
  Fill(badge.get(), kBadgeColor);
  auto badgeLabel = scene.CreateObject("Label", badge.get());
  badgeLabel->AddComponent<RectTransform>()->Stretch();
  Label(badgeLabel.get(), 34, true, kActionText)->wrap = false;

  if (video) {
    auto countdown = Box(scene, "Countdown", frame.get(), {0.5f, 1}, {0, -112}, {520, 132});
    Fill(countdown.get(), kChip)->sprite = Sprite::Load("UI/row_card");
    auto text = scene.CreateObject("Label", countdown.get());
    text->AddComponent<RectTransform>()->Stretch();
    Label(text.get(), 48, true, {1, 1, 1, 1})->wrap = false;
    // How much of the video has played, along the chip's lower edge.
    auto bar = Box(scene, "Progress", countdown.get(), {0, 0}, {40, 14}, {0, 10});
    Fill(bar.get(), kActionColor)->sprite = Sprite::Load("UI/pill");
  }

  auto close = Box(scene, "Close", frame.get(), {1, 1}, {-48, -100}, {132, 132});
  Fill(close.get(), kChip, true)->sprite = Sprite::Load("Icons/png/Ellipse");
  auto* button = close->AddComponent<Button>();
  auto* self = root->GetComponent<FullScreenAd>();
  std::weak_ptr<GameObject> owner = root;
  button->AddListener([owner, self] {
    if (auto o = owner.lock(); Exists(o)) self->Close();
  });
  auto cross = scene.CreateObject("Label", close.get());
  cross->AddComponent<RectTransform>()->Stretch();
  Label(cross.get(), 72, true, {1, 1, 1, 1})->text = "\u00D7";
  return root;
}

void FullScreenAd::Load(const AdRequest& request) {
  request_ = request;
  loading_ = true;
  loaded_ = false;
  waited_ = 0;
  startFrame_ = Time::frameCount();
  error_.clear();
}

float FullScreenAd::Remaining() const { return std::max(0.0f, kVideoSeconds - played_); }

bool FullScreenAd::Show() {
  if (!loaded_ || showing_ || !gameObject()) return false;
  showing_ = true;
  played_ = 0;
  Part("Frame")->SetActive(true);
  if (covering++ == 0) {
    scaleBeforeCover = Time::timeScale();
    Time::SetTimeScale(0);
  }
  covering_ = true;
  ShowCountdown();
  return true;
}

void FullScreenAd::Uncover() {
  if (!covering_) return;
  covering_ = false;
  if (--covering == 0) Time::SetTimeScale(scaleBeforeCover);
}

void FullScreenAd::Close() {
  if (!showing_) return;
  showing_ = false;
  Uncover();
  Part("Frame")->SetActive(false);
  if (onClosed) onClosed();
  engine::Destroy(gameObject());
}

void FullScreenAd::OnDestroy() { Uncover(); }

void FullScreenAd::Update() {
  // The video's countdown and the load's clock run in frames.
  if ((showing_ && video_ && !finished_) || loading_) FramePacing::RequestFrame();
  if (showing_ && video_ && !finished_) {
    played_ += Time::unscaledDeltaTime();
    if (played_ >= kVideoSeconds) {
      finished_ = true;
      if (onFinished) onFinished();
    }
    ShowCountdown();
  }
  // The frame the load was asked in does not count: it had mostly passed already.
  if (!loading_ || Time::frameCount() == startFrame_) return;
  waited_ += Time::unscaledDeltaTime();
  if (waited_ >= AdNetwork::kLoadSeconds) Complete();
}

void FullScreenAd::Complete() {
  loading_ = false;
  auto ad = AdNetwork::Serve(error_);
  if (!ad) {
    Log::Info(std::string(video_ ? "Rewarded video" : "Interstitial") + " failed to load: " + error_);
    if (onFailed) onFailed(error_);
    return;
  }
  Put(*ad);
  loaded_ = true;
  if (onLoaded) onLoaded();
}

void FullScreenAd::Put(const HouseAd& ad) {
  auto* poster = Part("Frame/Poster")->GetComponent<Image>();
  poster->sprite = Sprite::Load(ad.poster.empty() ? ad.picture : ad.poster);
  poster->color = poster->sprite ? Color{1, 1, 1, 1} : kFallbackPoster;
  Part("Frame/Headline")->GetComponent<Text>()->text = ad.headline;
  Part("Frame/Body")->GetComponent<Text>()->text = ad.body;
  Part("Frame/Action/Label")->GetComponent<Text>()->text = ad.action;
  const bool test = request_.IsTestRequest();
  Part("Frame/Badge/Label")->GetComponent<Text>()->text = test ? "Test Ad" : "Ad";
  auto* badge = Part("Frame/Badge")->GetComponent<RectTransform>();
  badge->offsetMax.x = badge->offsetMin.x + (test ? 200 : 88);
}

void FullScreenAd::ShowCountdown() {
  GameObject* label = video_ ? Part("Frame/Countdown/Label") : nullptr;
  if (!label) return;
  const float played = std::min(1.0f, played_ / kVideoSeconds);
  auto* bar = Part("Frame/Countdown/Progress")->GetComponent<RectTransform>();
  bar->offsetMax.x = bar->offsetMin.x + played * 440;
  // The picture drifts closer while the video plays.
  auto* poster = Part("Frame/Poster")->GetComponent<RectTransform>();
  poster->Stretch(-played * 60);
  label->GetComponent<Text>()->text =
      finished_ ? "Reward earned!" : "Reward in " + std::to_string(static_cast<int>(std::ceil(Remaining()))) + " s";
}

}  // namespace engine
