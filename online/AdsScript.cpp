#include "online/AdsScript.h"

#include <cctype>
#include <cmath>
#include <string>

#include "online/SuppliedSettings.h"
#include "platform/ads/AdNetwork.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"
#include "platform/services/DeviceId.h"

REGISTER_COMPONENT(AdsScript);

AdsScript::AdsScript(const AdsScript& other) : engine::Behaviour<AdsScript>(other), publishingApp(other.publishingApp) {}

void AdsScript::ReadFields(engine::FieldReader& fields) { fields.Read("publishingApp", publishingApp); }

void AdsScript::OnDestroy() { bannerView.reset(); }

void AdsScript::Init() {
  engine::AdNetwork::Initialize(SuppliedSettings::Get().adApplicationId);
  RequestBanner();
}

engine::AdRequest AdsScript::NewRequest() const {
  engine::AdRequest::Builder builder;
  if (!publishingApp) {
    builder.AddTestDevice(engine::AdRequest::kTestDeviceSimulator);
    for (const auto& id : SuppliedSettings::Get().adTestDevices) builder.AddTestDevice(id);
    std::string device = engine::DeviceIdentifier();
    for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    builder.AddTestDevice(device);
  }
  return builder.Build();
}

void AdsScript::RequestBanner() {
  if (bannerView) bannerView->Destroy();
  engine::Scene* scene = gameObject() ? gameObject()->GetScene() : engine::Scene::Current();
  bannerView = std::make_unique<engine::BannerView>(SuppliedSettings::Get().adBannerUnitId, engine::AdSize::Banner(),
                                                    engine::AdPosition::Bottom, scene);
  bannerView->LoadAd(NewRequest());
  bannerView->Hide();
}

void AdsScript::DisplayBannerAds() {
  if (!bannerView) return;
  bannerView->Show();
  const engine::Vector2 at = bannerView->GetPosition();
  engine::Log::Error("(" + std::to_string(std::lround(at.x)) + ", " + std::to_string(std::lround(at.y)) + ")");
}

void AdsScript::HideBanner() {
  if (!bannerView) return;
  bannerView->Hide();
  RequestBanner();
}
