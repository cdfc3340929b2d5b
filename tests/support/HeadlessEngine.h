#pragma once
// A headless engine for tests: fixed 1080x1920 screen, a main camera of half height 5, a
// hand-advanced clock, a quiet but readable log, and a fixed random seed.
#include <memory>

#include <gtest/gtest.h>

#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/render/Camera.h"

class HeadlessEngineTest : public ::testing::Test {
 protected:
  HeadlessEngineTest() {
    engine::Log::SetEcho(false);
    engine::Log::Clear();
    engine::Random::InitState(1234);
    camera = engine::GameObject::Create("Main Camera");
    camera->tag = "MainCamera";
    camera->localPosition = {0, 0, -10};
    camera->AddComponent<engine::Camera>();
  }

  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }

  engine::Engine engine{std::make_unique<engine::HeadlessBackend>(1080, 1920)};
  engine::GameObjectPtr camera;
};
