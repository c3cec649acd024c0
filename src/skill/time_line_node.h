#pragma once
// A skill event as a timeline editor shows it: a bar from its start to its
// end with a name and a colour, dragged, resized, renamed. The editor that
// draws nodes is outside this system; the undo command for node times
// (SetTimeNodeCommand) works on this interface. Main thread only.
#include <string>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"

namespace corvid::Skill {

class CurationData;

class TimeLineNode {
 public:
  virtual ~TimeLineNode() = default;

  virtual float Time() const = 0;
  virtual void SetTime(float value) = 0;
  // The length of the bar; setting it shifts the bar by the value.
  virtual float MoveTime() const = 0;
  virtual void SetMoveTime(float value) = 0;
  virtual float EndTime() const = 0;
  virtual void SetEndTime(float value) = 0;
  virtual Color NodeColor() const = 0;
  virtual std::string Name() const = 0;
  virtual void SetName(std::string value) = 0;
  // The wrapped record (not owned unless the node made it).
  virtual CurationData* NodeData() const = 0;
  virtual void SetNodeData(CurationData* data) = 0;
  virtual bool HasCustomInput() const = 0;
  virtual void OnCustomDrawDetail(Rect rect) = 0;
  virtual void OnCustomInputDetail(Rect rect, Vector2 mousePos, int eventType) = 0;
};

}  // namespace corvid::Skill
