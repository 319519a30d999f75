#include "BCModal.h"

#include <vcl/SysUtils.h>

namespace tolvane {

namespace {

// The child the layout created under Name, as a T. A layout without it is
// not this form's.
template <class T>
T* Child(const vcl::TComponent& Form, const char* Name) {
  T* child = vcl::As<T>(Form.FindComponent(Name));
  if (!child) throw vcl::EReadError(std::string("The form layout TFBCMODAL has no ") + Name);
  return child;
}

}  // namespace

TFBCModal* FBCModal = nullptr;

constinit const vcl::TClassInfo TFBCModal::ClassInfo = {"TFBCModal", &vcl::TForm::ClassInfo, nullptr, 0,
                                                        &vcl::ConstructComponent<TFBCModal>};

TFBCModal::TFBCModal(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
  // The reader creates the children by class name.
  vcl::RegisterClasses({&vcl::TPanel::ClassInfo, &vcl::TImage::ClassInfo, &vcl::TBitBtn::ClassInfo});
  ReadLayout("TFBCMODAL");
  Panel1 = Child<vcl::TPanel>(*this, "Panel1");
  Image1 = Child<vcl::TImage>(*this, "Image1");
  BitBtn1 = Child<vcl::TBitBtn>(*this, "BitBtn1");
}

void TFBCModal::SetBitmap(const vcl::TBitmap* Value) { Image1->GetPicture()->Assign(Value); }

void TFBCModal::SetName(const std::string& NewName) {
  std::string name = NewName;
  if (ComponentState().Contains(vcl::csReading) && GetOwner() && !NewName.empty())
    for (int i = 1;; ++i) {
      const vcl::TComponent* other = GetOwner()->FindComponent(name);
      if (!other || other == this) break;
      name = NewName + "_" + std::to_string(i);
    }
  inherited::SetName(name);
}

}  // namespace tolvane
