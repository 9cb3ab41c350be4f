/* Helpers shared by the stand-in web SDK pages.
   Written for the IE engine of the launcher's browser control (possibly in an old
   document mode): var and function only, no JSON/addEventListener/textContent needs. */

var sdk = {};

/* Replaces an element's content by plain text. */
sdk.setText = function (id, text) {
    var element = document.getElementById(id);
    if (!element) {
        return;
    }
    while (element.firstChild) {
        element.removeChild(element.firstChild);
    }
    element.appendChild(document.createTextNode(text === undefined ? '' : String(text)));
};

sdk.decode = function (text) {
    try {
        return decodeURIComponent(text.replace(/\+/g, ' '));
    } catch (e) {
        return text;
    }
};

/* "a=1&b=2" -> {names: ["a", "b"], values: {a: "1", b: "2"}} (first value wins). */
sdk.parseQuery = function (text) {
    var result = { names: [], values: {} };
    var parts = text ? text.split('&') : [];
    var i, at, name, value;
    for (i = 0; i < parts.length; i++) {
        if (parts[i] === '') {
            continue;
        }
        at = parts[i].indexOf('=');
        name = sdk.decode(at < 0 ? parts[i] : parts[i].substring(0, at));
        value = at < 0 ? '' : sdk.decode(parts[i].substring(at + 1));
        if (!result.values.hasOwnProperty(name)) {
            result.names.push(name);
            result.values[name] = value;
        }
    }
    return result;
};

/* The route after "#": "#/login?x=1" -> {path: "/login", query: parsed "x=1"}.
   Read from href because some browsers hand location.hash back decoded. */
sdk.route = function () {
    var href = window.location.href;
    var hash = href.indexOf('#');
    var fragment = hash < 0 ? '' : href.substring(hash + 1);
    var mark = fragment.indexOf('?');
    return {
        path: mark < 0 ? fragment : fragment.substring(0, mark),
        query: sdk.parseQuery(mark < 0 ? '' : fragment.substring(mark + 1))
    };
};

sdk.search = function () {
    return sdk.parseQuery(window.location.search.replace(/^\?/, ''));
};

/* Fills a <table> with the names and values of a parsed query. */
sdk.showParams = function (id, query) {
    var table = document.getElementById(id);
    var body = document.createElement('tbody');
    var i, row, cell;
    for (i = 0; i < query.names.length; i++) {
        row = document.createElement('tr');
        cell = document.createElement('td');
        cell.className = 'name';
        cell.appendChild(document.createTextNode(query.names[i]));
        row.appendChild(cell);
        cell = document.createElement('td');
        cell.appendChild(document.createTextNode(query.values[query.names[i]]));
        row.appendChild(cell);
        body.appendChild(row);
    }
    while (table.firstChild) {
        table.removeChild(table.firstChild);
    }
    table.appendChild(body);
};

/* Reports a bridge call on the page: made, or (no launcher around) what it would be. */
sdk.report = function (made, call) {
    sdk.setText('status', made ? 'Sent: ' + call
                               : 'No launcher bridge here. Would call: ' + call);
};

sdk.quote = function (text) {
    return '"' + String(text).replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
};

sdk.request = function () {
    if (window.XMLHttpRequest) {
        return new window.XMLHttpRequest();
    }
    try {
        return new ActiveXObject('Microsoft.XMLHTTP');
    } catch (e) {
        return null;
    }
};

/* GET a page-relative address; done(status, text). The time parameter keeps IE from
   answering from its cache. */
sdk.get = function (address, done) {
    var request = sdk.request();
    if (!request) {
        done(0, '');
        return;
    }
    address += (address.indexOf('?') < 0 ? '?' : '&') + '_=' + new Date().getTime();
    request.onreadystatechange = function () {
        if (request.readyState === 4) {
            done(request.status, request.responseText);
        }
    };
    request.open('GET', address, true);
    request.send(null);
};
