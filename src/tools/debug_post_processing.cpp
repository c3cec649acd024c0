/*
 * Lays out the bloom sliders and copies their values to the Bloom found at Awake. Awake first
 * reads both values from that component, so the first debug pass does not overwrite its settings
 * with zeros; after that the overlay's own fields lead.
 */
#include "tools/debug_post_processing.h"

#include <algorithm>

#include "platform/core/scene_object.h"

namespace corvid {

DebugPostProcessing* DebugPostProcessing::Instance = nullptr;

void DebugPostProcessing::Awake() {
  Instance = this;
  m_Bloom = GetSceneObject()->GetComponent<Bloom>();
  if (m_Bloom) {
    m_BloomAmount = m_Bloom->amount;
    m_BloomThreshold = m_Bloom->threshold;
  }
}

void DebugPostProcessing::OnDestroy() {
  // A later Awake may have replaced Instance; an older overlay must not clear the newer one.
  if (Instance == this) Instance = nullptr;
}

void DebugPostProcessing::EnableBloom(bool enabled) {
  if (Instance != nullptr && Instance->m_Bloom) Instance->m_Bloom->SetEnabled(enabled);
}

void DebugPostProcessing::SwitchDebug() {
  if (Instance != nullptr) Instance->IsDebug = !Instance->IsDebug;
}

void DebugPostProcessing::OnGUI() {
  gui_.clear();
  if (!IsDebug) return;
  using K = GuiControl::Kind;
  // An amount of 7 set from outside becomes 5 here, for slider and Bloom alike.
  m_BloomAmount = std::clamp(m_BloomAmount, 0.0f, 5.0f);
  m_BloomThreshold = std::clamp(m_BloomThreshold, 0.0f, 1.0f);
  gui_.push_back({K::Label, Rect(250, 300, 80, 50), "Amount"});
  gui_.push_back({K::HorizontalSlider, Rect(300, 300, 200, 50), "", m_BloomAmount, 0.0f, 5.0f});
  gui_.push_back({K::Label, Rect(250, 400, 80, 50), "Threshold"});
  gui_.push_back({K::HorizontalSlider, Rect(300, 400, 200, 50), "", m_BloomThreshold, 0.0f, 1.0f});
  if (m_Bloom) {
    m_Bloom->amount = m_BloomAmount;
    m_Bloom->threshold = m_BloomThreshold;
  }
}

}  // namespace corvid
