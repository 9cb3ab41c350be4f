// The part every IDispatch of the launcher's own shares: its reference count and no type
// information (pages and the browser call by name or by id). The classes derived from it
// answer QueryInterface, GetIDsOfNames and Invoke.
#pragma once

#include <oaidl.h>

#include "platform/ref_counted.h"

namespace web {

class DispatchObject : public platform::RefCounted, public IDispatch {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
};

}  // namespace web
