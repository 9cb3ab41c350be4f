// The launcher's policies for its two browser windows: no context menu, no script
// popups, downloads dropped, the browser's own UI otherwise. The pay window's policy also
// reports a payment page that cannot be loaded, since that window is invisible and would
// otherwise keep the game disabled behind it. Each window holds its policy as a member.
#pragma once

#include <functional>
#include <string>

#include "web/web_browser.h"

class CCustomWebEventHandler : public CWebBrowserEventHandler {
 public:
  /// A debugger line for each navigation.
  void BeforeNavigate2(IDispatch* pDisp, VARIANT*& url, VARIANT*& flags, VARIANT*& targetFrameName,
                       VARIANT*& postData, VARIANT*& headers, VARIANT_BOOL*& cancel) override;

  bool ShowsContextMenu() const override { return false; }
  bool TakesDownloads() const override { return false; }
  /// A script address would run in a window of its own, outside the page's control.
  bool OpensNewWindow(const std::wstring& url) const override;
};

class CustomPayWebEventHandler : public CCustomWebEventHandler {
 public:
  /// `onPageFailed` runs when the top-level page fails to load.
  explicit CustomPayWebEventHandler(std::function<void()> onPageFailed);

  /// The browser that tells the top-level page from its frames; set before its events.
  void SetBrowser(CWebBrowserUI* browser) { browser_ = browser; }

  void NavigateError(IDispatch* pDisp, VARIANT*& url, VARIANT*& targetFrameName,
                     VARIANT*& statusCode, VARIANT_BOOL*& cancel) override;

 private:
  CWebBrowserUI* browser_ = nullptr;
  std::function<void()> onPageFailed_;
};
