// The interop peer: one connector of the stock framework, started by the interop tests inside a
// network namespace of their own. KR_INTEROP_DICT=1 turns the route dictionary on.
var pomelo = require('pomelo');

var app = pomelo.createApp();
app.set('name', 'krandors-interop');

app.configure('development', 'connector', function () {
  app.set('connectorConfig', {
    connector: pomelo.connectors.hybridconnector,
    heartbeat: 1,
    useDict: process.env.KR_INTEROP_DICT === '1',
    useProtobuf: false
  });
});

app.start();

process.on('uncaughtException', function (err) {
  console.error('interop peer: ' + err.stack);
});
