// Routes the interop tests call: a request answered with what it carried, and a notification
// answered by a push on "onChat" to the same session.
module.exports = function (app) {
  return new Handler(app);
};

var Handler = function (app) {
  this.app = app;
};

Handler.prototype.entry = function (msg, session, next) {
  var self = this;
  session.bind(String(msg.uid), function () {
    next(null, {code: 200, echo: msg});
  });
};

Handler.prototype.ping = function (msg, session, next) {
  var channels = this.app.get('channelService');
  channels.pushMessageByUids('onChat', {got: msg.n},
    [{uid: session.uid, sid: this.app.get('serverId')}], function () {});
  next();
};
